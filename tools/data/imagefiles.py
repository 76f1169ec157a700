"""Image file writers for the demo textures: PNG (8/16-bit), TGA (raw or RLE), DDS
(uncompressed RGBA/BGRA, BC1, BC3, always with a full mip chain) and Radiance HDR.

An image is (width, height, channels, pixels): pixels is a flat list of floats in 0..1 (HDR:
any non-negative value), row-major from the top row, `channels` values per pixel. Every
writer is deterministic: the same image gives the same bytes.
"""

import math
import struct
import zlib


class Image:
    def __init__(self, width, height, channels, pixels=None):
        self.width = width
        self.height = height
        self.channels = channels
        self.pixels = pixels if pixels is not None else [0.0] * (width * height * channels)
        assert len(self.pixels) == width * height * channels

    def texel(self, x, y):
        i = (y * self.width + x) * self.channels
        return self.pixels[i:i + self.channels]


def from_function(width, height, channels, colour_at):
    """Builds an image from colour_at(u, v) -> tuple of `channels` floats, u and v in [0, 1)."""
    pixels = []
    for y in range(height):
        v = (y + 0.5) / height
        for x in range(width):
            value = colour_at((x + 0.5) / width, v)
            assert len(value) == channels
            pixels.extend(value)
    return Image(width, height, channels, pixels)


def _byte(value):
    return max(0, min(255, int(round(value * 255.0))))


def _word(value):
    return max(0, min(65535, int(round(value * 65535.0))))


def half_size(image):
    """Next mip level: a 2x2 box filter (a side of 1 stays 1)."""
    w, h, c = image.width, image.height, image.channels
    nw, nh = max(1, w // 2), max(1, h // 2)
    src = image.pixels
    out = []
    for y in range(nh):
        y0, y1 = min(2 * y, h - 1), min(2 * y + 1, h - 1)
        for x in range(nw):
            x0, x1 = min(2 * x, w - 1), min(2 * x + 1, w - 1)
            for k in range(c):
                out.append((src[(y0 * w + x0) * c + k] + src[(y0 * w + x1) * c + k] +
                            src[(y1 * w + x0) * c + k] + src[(y1 * w + x1) * c + k]) * 0.25)
    return Image(nw, nh, c, out)


def mip_chain(image):
    """The image and every smaller level down to 1x1."""
    levels = [image]
    while levels[-1].width > 1 or levels[-1].height > 1:
        levels.append(half_size(levels[-1]))
    return levels


# ---------------------------------------------------------------------------------------
# PNG

def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, image, bit_depth=8):
    """Grey (1), grey+alpha (2), RGB (3) or RGBA (4) channels, 8 or 16 bits per channel."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[image.channels]
    bytes_per_pixel = image.channels * bit_depth // 8
    raw = bytearray()
    row_values = image.width * image.channels
    for y in range(image.height):
        values = image.pixels[y * row_values:(y + 1) * row_values]
        if bit_depth == 16:
            row = b"".join(struct.pack(">H", _word(v)) for v in values)
        else:
            row = bytes(_byte(v) for v in values)
        # Filter "Sub": each byte minus the byte one pixel to the left; smaller files.
        filtered = bytearray(row)
        for i in range(len(row) - 1, bytes_per_pixel - 1, -1):
            filtered[i] = (row[i] - row[i - bytes_per_pixel]) & 0xFF
        raw.append(1)
        raw.extend(filtered)
    header = struct.pack(">IIBBBBB", image.width, image.height, bit_depth, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) + \
        _png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------
# TGA

def _tga_pixels(image):
    """Stored pixel bytes, top row first: grey, or B,G,R(,A)."""
    out = []
    c = image.channels
    for i in range(image.width * image.height):
        p = image.pixels[i * c:(i + 1) * c]
        if c == 1:
            out.append(bytes([_byte(p[0])]))
        elif c == 3:
            out.append(bytes([_byte(p[2]), _byte(p[1]), _byte(p[0])]))
        else:
            out.append(bytes([_byte(p[2]), _byte(p[1]), _byte(p[0]), _byte(p[3])]))
    return out


def _tga_rle(pixels, width):
    """Run-length packets per row: runs of 2+ equal pixels, raw packets for the rest."""
    out = bytearray()
    for start in range(0, len(pixels), width):
        row = pixels[start:start + width]
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and run < 128 and row[i + run] == row[i]:
                run += 1
            if run >= 2:
                out.append(0x80 | (run - 1))
                out.extend(row[i])
                i += run
                continue
            literal = 1
            while (i + literal < len(row) and literal < 128 and
                   (i + literal + 1 >= len(row) or row[i + literal] != row[i + literal + 1])):
                literal += 1
            out.append(literal - 1)
            for p in row[i:i + literal]:
                out.extend(p)
            i += literal
    return bytes(out)


def write_tga(path, image, rle=False):
    """8-bit grey, 24-bit or 32-bit true colour, origin at the top left."""
    grey = image.channels == 1
    image_type = (11 if rle else 3) if grey else (10 if rle else 2)
    bits = {1: 8, 3: 24, 4: 32}[image.channels]
    descriptor = 0x20 | (8 if image.channels == 4 else 0)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0,
                         image.width, image.height, bits, descriptor)
    pixels = _tga_pixels(image)
    body = _tga_rle(pixels, image.width) if rle else b"".join(pixels)
    with open(path, "wb") as f:
        f.write(header + body)


# ---------------------------------------------------------------------------------------
# DDS

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH = 0x1, 0x2, 0x4, 0x8
DDSD_PIXELFORMAT, DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE = 0x1000, 0x20000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000

# Channel masks of the 32-bit layouts: bytes R,G,B,A in memory, or B,G,R,A.
MASKS_RGBA = (0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)
MASKS_BGRA = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)


def _dds_header(width, height, mips, flags, pitch, pixel_format):
    header = struct.pack("<4s7I", b"DDS ", 124, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                         DDSD_MIPMAPCOUNT | flags, height, width, pitch, 0, mips)
    header += b"\0" * 44
    header += pixel_format
    header += struct.pack("<4I", DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 0, 0, 0) + b"\0" * 4
    assert len(header) == 128
    return header


def _rgba_at(image, i):
    c = image.channels
    p = image.pixels[i * c:(i + 1) * c]
    if c == 3:
        return (p[0], p[1], p[2], 1.0)
    if c == 4:
        return tuple(p)
    raise ValueError("DDS images need RGB or RGBA pixels")


def write_dds_uncompressed(path, image, masks=MASKS_RGBA):
    """32-bit pixels with the given channel masks and a full mip chain."""
    levels = mip_chain(image)
    shifts = [int(math.log2(m & -m)) for m in masks]
    body = bytearray()
    for level in levels:
        for i in range(level.width * level.height):
            rgba = _rgba_at(level, i)
            word = 0
            for value, shift in zip(rgba, shifts):
                word |= _byte(value) << shift
            body += struct.pack("<I", word)
    pixel_format = struct.pack("<8I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, *masks)
    with open(path, "wb") as f:
        f.write(_dds_header(image.width, image.height, len(levels), DDSD_PITCH, image.width * 4, pixel_format))
        f.write(body)


def _rgb565(rgb):
    r = max(0, min(31, int(round(rgb[0] * 31))))
    g = max(0, min(63, int(round(rgb[1] * 63))))
    b = max(0, min(31, int(round(rgb[2] * 31))))
    return (r << 11) | (g << 5) | b


def _unpack565(value):
    return ((value >> 11) / 31.0, ((value >> 5) & 63) / 63.0, (value & 31) / 31.0)


def _block(level, bx, by):
    """The 16 RGBA texels of a 4x4 block; blocks past a small level's edge repeat its texels."""
    texels = []
    for y in range(4):
        for x in range(4):
            px = min(bx * 4 + x, level.width - 1)
            py = min(by * 4 + y, level.height - 1)
            texels.append(_rgba_at(level, py * level.width + px))
    return texels


def _encode_bc1_colour(texels):
    """Four-colour BC1 block: endpoints at the darkest and brightest texels (by luma)."""
    luma = [0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2] for t in texels]
    hi = texels[max(range(16), key=lambda i: luma[i])]
    lo = texels[min(range(16), key=lambda i: luma[i])]
    c0, c1 = _rgb565(hi), _rgb565(lo)
    if c0 < c1:
        c0, c1 = c1, c0
    if c0 == c1:
        return struct.pack("<HHI", c0, c1, 0)
    e0, e1 = _unpack565(c0), _unpack565(c1)
    palette = [e0, e1,
               tuple((2 * a + b) / 3 for a, b in zip(e0, e1)),
               tuple((a + 2 * b) / 3 for a, b in zip(e0, e1))]
    indices = 0
    for i, t in enumerate(texels):
        best = min(range(4), key=lambda k: sum((t[j] - palette[k][j]) ** 2 for j in range(3)))
        indices |= best << (2 * i)
    return struct.pack("<HHI", c0, c1, indices)


def _encode_bc3_alpha(texels):
    """Eight-value alpha block between the largest and smallest alpha."""
    alphas = [_byte(t[3]) for t in texels]
    a0, a1 = max(alphas), min(alphas)
    if a0 == a1:
        return bytes([a0, a1]) + b"\0" * 6
    palette = [a0, a1] + [((7 - k) * a0 + k * a1) / 7 for k in range(1, 7)]
    bits = 0
    for i, a in enumerate(alphas):
        best = min(range(8), key=lambda k: abs(a - palette[k]))
        bits |= best << (3 * i)
    return bytes([a0, a1]) + bits.to_bytes(6, "little")


def write_dds_bc(path, image, kind):
    """BC1 ("DXT1") or BC3 ("DXT5") with a full mip chain; sides must be multiples of 4."""
    assert kind in ("DXT1", "DXT5")
    assert image.width % 4 == 0 and image.height % 4 == 0
    levels = mip_chain(image)
    body = bytearray()
    for level in levels:
        for by in range((level.height + 3) // 4):
            for bx in range((level.width + 3) // 4):
                texels = _block(level, bx, by)
                if kind == "DXT5":
                    body += _encode_bc3_alpha(texels)
                body += _encode_bc1_colour(texels)
    block_bytes = 8 if kind == "DXT1" else 16
    top_size = (image.width // 4) * (image.height // 4) * block_bytes
    pixel_format = struct.pack("<2I4s5I", 32, DDPF_FOURCC, kind.encode(), 0, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(_dds_header(image.width, image.height, len(levels), DDSD_LINEARSIZE, top_size, pixel_format))
        f.write(body)


# ---------------------------------------------------------------------------------------
# Radiance HDR

def _rgbe(rgb):
    peak = max(rgb)
    if peak < 1e-32:
        return (0, 0, 0, 0)
    mantissa, exponent = math.frexp(peak)
    scale = mantissa * 256.0 / peak
    return tuple(min(255, int(v * scale)) for v in rgb) + (exponent + 128,)


def _rle_channel(values):
    """One channel of a scanline in the new-style run-length coding."""
    out = bytearray()
    i, n = 0, len(values)
    while i < n:
        run = 1
        while i + run < n and run < 127 and values[i + run] == values[i]:
            run += 1
        if run >= 3:
            out += bytes([128 + run, values[i]])
            i += run
            continue
        literal = 1
        while i + literal < n and literal < 128:
            ahead = values[i + literal:i + literal + 3]
            if len(ahead) == 3 and ahead[0] == ahead[1] == ahead[2]:
                break
            literal += 1
        out += bytes([literal]) + bytes(values[i:i + literal])
        i += literal
    return bytes(out)


def write_hdr(path, image):
    """RGB floats as run-length coded RGBE scanlines (width 8..32767)."""
    assert image.channels == 3 and 8 <= image.width <= 32767
    out = bytearray(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n")
    out += ("-Y %d +X %d\n" % (image.height, image.width)).encode()
    w = image.width
    for y in range(image.height):
        row = [_rgbe(image.pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)]
        out += bytes([2, 2, w >> 8, w & 0xFF])
        for k in range(4):
            out += _rle_channel([p[k] for p in row])
    with open(path, "wb") as f:
        f.write(bytes(out))
