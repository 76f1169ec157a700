// Byte-level helpers for building small image files inside the tests.
#pragma once

#include "DirectXTex.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TextureTest {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutU16(Bytes& b, uint32_t v)
{
    PutU8(b, v & 0xff);
    PutU8(b, (v >> 8) & 0xff);
}
inline void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v & 0xffff);
    PutU16(b, v >> 16);
}
inline void PutU32BE(Bytes& b, uint32_t v)
{
    PutU8(b, v >> 24);
    PutU8(b, (v >> 16) & 0xff);
    PutU8(b, (v >> 8) & 0xff);
    PutU8(b, v & 0xff);
}
inline void PutText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Bytes 0, 1, 2, ... (mod 251) so that misplaced copies show.
inline Bytes Sequence(size_t count, uint8_t start = 0)
{
    Bytes b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t>((start + i) % 251);
    return b;
}

inline Bytes ImageBytes(const DirectX::Image& image)
{
    return Bytes(image.pixels, image.pixels + image.slicePitch);
}

// Writes `bytes` to a file under the test output directory and returns its path.
inline std::filesystem::path WriteTestFile(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "texture";
    std::filesystem::create_directories(dir);
    const auto path = dir / name; // narrow paths are UTF-8 bytes here;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A UTF-8 path as the wide string the readers take (wchar_t holds UTF-32 here).
std::wstring Widen(const std::string& utf8);

// Minimal encoders for the generic reader's fixtures.
struct PngImage {
    uint32_t width, height;
    uint8_t bitDepth;  // 1, 2, 4, 8 or 16
    uint8_t colorType; // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    Bytes scanlines;   // raw rows without filter bytes, big-endian samples
    Bytes palette;     // RGB triples for colour type 3
};
Bytes EncodePng(const PngImage& image);
// An uncompressed bottom-up 24-bit BMP from top-down RGB rows.
Bytes EncodeBmp24(uint32_t width, uint32_t height, const Bytes& rgbTopDown);
// A GIF with a 4-entry colour table and 2-bit indices.
Bytes EncodeGif(uint32_t width, uint32_t height, const Bytes& paletteRgb4, const Bytes& indices);
// A baseline JPEG of RGB pixels (through stb_image_write).
Bytes EncodeJpeg(int width, int height, const Bytes& rgb);

} // namespace TextureTest
