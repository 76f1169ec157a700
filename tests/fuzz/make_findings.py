#!/usr/bin/env python3
"""Writes the inputs on which the fuzz targets once found a fault into each target's findings
folder, rebuilt from the seeds and from the faults' descriptions (the original inputs were not
kept). The test build replays them with the seeds (NAME_replay), so a fixed fault cannot come
back unnoticed. Run from anywhere: python3 tests/fuzz/make_findings.py"""
import pathlib
import struct
import zlib

tests = pathlib.Path(__file__).resolve().parent.parent


def write(folder, name, data):
    path = tests / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def png_chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


# The generic image reader (PNG/JPEG/BMP/GIF).
png_header = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 2, 8, 2, 0, 0, 0))
pixels = zlib.compress(b"\x00\x01\x02\x03\x00\x04\x05\x06")
# A data chunk claiming 1.8 GB in a 79-byte file: the decoder reserved it before reading.
huge = bytearray(png_header + png_chunk(b"IDAT", pixels) + png_chunk(b"IEND", b""))
huge[33:37] = struct.pack(">I", 0x70600000)
write("texture/fuzz/findings/wic", "png-huge-data-chunk", bytes(huge))
# An empty data chunk cut short after its type: the decoder copied it into a null pointer.
write("texture/fuzz/findings/wic", "png-cut-empty-data-chunk", png_header + struct.pack(">I", 0) + b"IDATx")
# Empty data chunks before the image data.
write("texture/fuzz/findings/wic", "png-empty-data-chunks",
      png_header + png_chunk(b"IDAT", b"") + png_chunk(b"IDAT", pixels) + png_chunk(b"IEND", b""))

# World files: an actor whose description is a folder made the XML reader allocate 2^63 bytes.
write("logic/fuzz/findings", "resource-is-a-folder.xml",
      b'<World><Actors><Actor resource="data/" name="Folder"/></Actors><Scene/></World>')

# Model files; the first byte chooses the kind (see fuzz_model.cpp): 0x02 a static .gltf,
# 0x03 a static .glb, 0x82 a skinned .gltf, 0x00 a cache.
seeds = tests / "assets/fuzz/seeds"
chain = (seeds / "skinned-chain.gltf.seed").read_bytes()
triangle = (seeds / "triangle.gltf.seed").read_bytes()
glb = bytearray((seeds / "triangle.glb.seed").read_bytes())
models = "assets/fuzz/findings"
# Member names that are not UTF-8: Assimp's glTF reader followed a null pointer.
write(models, "gltf-not-utf8-member", chain.replace(b"inverseBindMatrices", b"inv\xff\xffseBindMatrices"))
# A number beyond a double's range: the JSON parser's own exception ended the program.
write(models, "gltf-number-out-of-range", b"\x02" + b'{"asset":1e999}')
# A joint no longer in the scene's tree: the armature step aborted the process.
write(models, "gltf-orphan-joint", chain.replace(b'"children":[2]', b'"chldren":[2]', 1))
# A bad character in a data URI: the base64 decoder threw and dropped its buffer.
write(models, "gltf-bad-base64", triangle.replace(b'"uri": "', b'"uri": "data:application/octet-stream;base64,@@', 1))
# Container chunks declaring more bytes than the file holds: the reader reserved 3 GB for each.
for chunk, offset in (("json", 1 + 12), ("bin", None)):
    data = bytearray(glb)
    if offset is None:
        json_length = struct.unpack("<I", data[13:17])[0]
        offset = 1 + 12 + 8 + json_length
    data[offset:offset + 4] = struct.pack("<I", 0xC0000000)
    write(models, "glb-huge-%s-chunk" % chunk, bytes(data))
# A cache damaged past its header: the cache reader trusted the counts it declared.
cache = bytearray((seeds / "quad.assbin.seed").read_bytes())
cache[len(cache) // 2] ^= 0x5A
write(models, "assbin-flipped-byte", bytes(cache))
