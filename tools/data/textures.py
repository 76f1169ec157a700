"""The demo's texture files, one of each container the engine reads: uncompressed and
block-compressed DDS (full mip chains), TGA (raw and run-length coded, colour and grey),
PNG (8-bit grey, RGB, RGBA and a 16-bit normal map) and Radiance HDR.
"""

import imagefiles as img
import patterns


def ground(folder):
    colour, height = patterns.grass()
    # R8G8B8A8 through legacy channel masks; 256 x 256 with 9 levels.
    img.write_dds_uncompressed(folder + "/ground.dds", img.from_function(256, 256, 4, colour), img.MASKS_RGBA)
    # 8-bit grey height: lands in the bump slot.
    img.write_png(folder + "/ground_h.png", img.from_function(128, 128, 1, lambda u, v: (height(u, v),)))


def crate(folder):
    img.write_dds_bc(folder + "/crate.dds", img.from_function(256, 256, 3, patterns.planks()), "DXT1")
    img.write_tga(folder + "/crate_s.tga", img.from_function(64, 64, 3, patterns.crate_specular()))


def tree(folder):
    img.write_dds_bc(folder + "/leaves.dds", img.from_function(128, 128, 4, patterns.leaves()), "DXT5")
    img.write_tga(folder + "/bark.tga", img.from_function(128, 128, 3, patterns.bark()))


def stalk(folder):
    img.write_tga(folder + "/stalk.tga", img.from_function(64, 128, 3, patterns.stalk()), rle=True)


def figure(folder):
    img.write_png(folder + "/figure.png", img.from_function(128, 128, 4, patterns.figure()))


def stone(folder):
    colour, height = patterns.stone()
    img.write_png(folder + "/stone.png", img.from_function(256, 256, 3, colour))
    img.write_png(folder + "/stone_n.png",
                  img.from_function(256, 256, 3, patterns.normal_map(height, 256, 24.0)), bit_depth=16)


def lamp(folder):
    # B8G8R8A8 through legacy channel masks: the other uncompressed DDS layout.
    img.write_dds_uncompressed(folder + "/iron.dds", img.from_function(64, 64, 4, patterns.worn_metal()),
                               img.MASKS_BGRA)
    img.write_png(folder + "/post_ao.png", img.from_function(64, 64, 3, patterns.occlusion()))
    img.write_hdr(folder + "/glow.hdr", img.from_function(32, 32, 3, patterns.glow()))


def orb(folder):
    img.write_png(folder + "/orb.png", img.from_function(64, 64, 3, patterns.orb()))


ALL = {"ground": ground, "crate": crate, "tree": tree, "stalk": stalk, "figure": figure, "stone": stone,
       "lamp": lamp, "orb": orb}
