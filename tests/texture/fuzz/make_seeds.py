#!/usr/bin/env python3
"""Writes small seed files for the texture reader fuzzers: make_seeds.py OUTDIR
(creates OUTDIR/dds, hdr, tga, wic)."""
import os
import struct
import sys
import zlib


def dds(width, height, pf, payload, mips=0, depth=0, caps2=0, dx10=None):
    flags = 0x1007 | (0x20000 if mips else 0) | (0x800000 if depth else 0)
    header = struct.pack('<7I44x', 124, flags, height, width, 0, depth, mips)
    if dx10 is not None:
        pf = struct.pack('<8I', 32, 4, 0x30315844, 0, 0, 0, 0, 0)
    header += pf + struct.pack('<5I', 0x1000, caps2, 0, 0, 0)
    if dx10 is not None:
        header += struct.pack('<5I', *dx10)
    return b'DDS ' + header + payload


def fourcc_pf(code):
    return struct.pack('<2I4s5I', 32, 4, code, 0, 0, 0, 0, 0)


def mask_pf(flags, bits, r, g, b, a):
    return struct.pack('<8I', 32, flags, 0, bits, r, g, b, a)


def png(width, height, depth, color, rows, palette=None):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + row for row in rows)
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, color, 0, 0, 0))
    if palette:
        out += chunk(b'PLTE', palette)
    return out + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')


def tga(kind, width, height, bits, descriptor, data, cmap=b'', cmap_len=0, cmap_bits=0):
    return struct.pack('<BBBHHBHHHHBB', 0, 1 if cmap else 0, kind, 0, cmap_len, cmap_bits, 0, 0,
                       width, height, bits, descriptor) + cmap + data


def main():
    out = sys.argv[1]
    seeds = {
        'dds': {
            'bc1_mips': dds(4, 4, fourcc_pf(b'DXT1'), bytes(range(24)), mips=3),
            'bc3': dds(8, 8, fourcc_pf(b'DXT5'), bytes(range(64))),
            'bgra': dds(2, 2, mask_pf(0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000), bytes(range(16))),
            'bgr24': dds(3, 2, mask_pf(0x40, 24, 0xff0000, 0xff00, 0xff, 0), bytes(range(18))),
            'l8_volume': dds(4, 4, mask_pf(0x20000, 8, 0xff, 0, 0, 0), bytes(37), mips=3, depth=2),
            'cube': dds(2, 2, mask_pf(0x41, 32, 0xff, 0xff00, 0xff0000, 0xff000000), bytes(6 * 20),
                        mips=2, caps2=0xFE00),
            'dx10_bc7_array': dds(4, 4, b'', bytes(3 * 16 * 2), mips=0, dx10=(98, 3, 0, 6, 0)),
            'dx10_cube': dds(4, 4, b'', bytes(6 * 24), mips=3, dx10=(71, 3, 4, 1, 0)),
            'dx10_1d': dds(8, 1, b'', bytes(32), dx10=(87, 2, 0, 1, 0)),
        },
        'hdr': {
            'flat': b'#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n' + bytes([128, 64, 32, 129] * 4),
            'rle': b'#?RGBE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n-Y 2 +X 8\n' +
                   bytes([2, 2, 0, 8, 136, 128, 4, 0, 32, 64, 96, 132, 255, 131, 0, 5, 1, 2, 3, 4, 5, 136, 130]) +
                   bytes([10, 20, 30, 136, 1, 1, 1, 7]),
        },
        'tga': {
            'rgb24': tga(2, 2, 2, 24, 0, bytes(range(12))),
            'rgba32_top': tga(2, 2, 2, 32, 0x28, bytes(range(16))),
            'grey_rle': tga(11, 2, 2, 8, 0x20, bytes([1, 7, 8, 0x81, 9])),
            'rgb_rle': tga(10, 2, 2, 24, 0x30, bytes([0x82, 1, 2, 3, 0, 4, 5, 6])),
            'rgb16': tga(2, 2, 1, 16, 0x21, bytes([0x1f, 0x80, 0xe0, 0x03])),
            'mapped': tga(9, 2, 2, 8, 0, bytes([0x81, 0, 0x01, 1, 0]), cmap=bytes(range(8)), cmap_len=2,
                          cmap_bits=32),
        },
        'wic': {
            'png_rgb': png(2, 2, 8, 2, [bytes(range(6)), bytes(range(6, 12))]),
            'png_grey16': png(2, 1, 16, 0, [bytes([0x12, 0x34, 0xff, 0xfe])]),
            'png_palette': png(2, 1, 8, 3, [bytes([1, 0])], palette=bytes(range(6))),
            'png_grey_alpha': png(1, 1, 8, 4, [bytes([50, 60])]),
            'bmp24': b'BM' + struct.pack('<IHHIIiiHHIIiiII', 70, 0, 0, 54, 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0)
                     + bytes(range(6)) + b'\0\0' + bytes(range(6, 12)) + b'\0\0',
            'gif': b'GIF89a' + struct.pack('<HHBBB', 2, 2, 0x81, 0, 0) + bytes(range(12)) +
                   b'\x2c' + struct.pack('<HHHHB', 0, 0, 2, 2, 0) + b'\x02\x05\x0c\x43\x8a\x08\x00\x00\x3b',
        },
    }
    for reader, files in seeds.items():
        os.makedirs(os.path.join(out, reader), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, reader, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
