// Radiance RGBE reader: "#?RADIANCE"/"#?RGBE" header with FORMAT=32-bit_rle_rgbe,
// the standard "-Y height +X width" orientation, and flat, old run-length or
// new (per-channel) run-length scanlines. Output is R32G32B32A32_FLOAT with alpha 1.
#include "DirectXTex.h"

#include "texture/ReaderSupport.h"
#include "texture/TextureErrors.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace DirectX {

namespace {

using namespace std::string_view_literals;

// Reads one '\n'-terminated line; false at the end of the data.
bool ReadLine(const uint8_t* data, size_t size, size_t& pos, std::string_view& line)
{
    // The view set below points into the caller's buffer, so it copies nothing and stays valid
    // only as long as those bytes do.
    const size_t start = pos;
    while (pos < size && data[pos] != '\n')
        ++pos;
    // A last line without '\n' counts as missing, even if it holds text, because header data must
    // be followed by more bytes.
    if (pos >= size)
        return false;
    line = std::string_view(reinterpret_cast<const char*>(data + start), pos - start);
    // Steps over the '\n', so the next read starts on fresh data; a '\r' before it stays in the
    // line for the callers to strip.
    ++pos;
    return true;
}

// Parses a positive decimal number within [1, MaxTextureDimension].
bool ParseDimension(std::string_view text, size_t& value)
{
    // Nine digits cap the value at 999,999,999, so the multiplication below cannot overflow before
    // the range check is reached.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value >= 1 && value <= Detail::MaxTextureDimension;
}

// "-Y <height> +X <width>" with single spaces (trailing whitespace tolerated).
HRESULT ParseResolution(std::string_view line, size_t& width, size_t& height)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    // Another axis order or sign is a legal layout that this reader does not decode, hence
    // NotSupported; a bad number after a correct axis is InvalidData. "-Y 512 +X 768" gives height
    // 512 and width 768.
    if (line.substr(0, 3) != "-Y "sv)
        return TextureErrors::NotSupported;
    line.remove_prefix(3);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || !ParseDimension(line.substr(0, space), height))
        return TextureErrors::InvalidData;
    line.remove_prefix(space + 1);
    if (line.substr(0, 3) != "+X "sv)
        return TextureErrors::NotSupported;
    if (!ParseDimension(line.substr(3), width))
        return TextureErrors::InvalidData;
    return S_OK;
}

// Decodes one scanline of `width` RGBE pixels into `out` (4 bytes per pixel).
HRESULT ReadScanline(const uint8_t* data, size_t size, size_t& pos, size_t width, uint8_t* out)
{
    // The marker is 2, 2 and a third byte below 128. Subtracting pos is sound because pos never
    // passes size. Without the marker, the same bytes are read as flat or old run-length pixels.
    const bool newRle = width >= 8 && width <= 0x7fff && size - pos >= 4 && data[pos] == 2 && data[pos + 1] == 2 &&
                        (data[pos + 2] & 0x80) == 0;
    if (newRle) {
        // The marker's last two bytes repeat the width, high byte first: 3 and 0 mean 768. A
        // mismatch means the data is out of step with the header.
        if ((static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3]) != width)
            return TextureErrors::InvalidData;
        pos += 4;
        // Each channel is stored separately as runs and literal spans.
        for (size_t channel = 0; channel < 4; ++channel) {
            size_t x = 0;
            while (x < width) {
                if (pos >= size)
                    return TextureErrors::EndOfFile;
                size_t count = data[pos++];
                // Above 128 is a run of count - 128 copies, so 133 repeats the next byte five
                // times. Values from 1 to 128 announce that many literal bytes.
                if (count > 128) {
                    count -= 128;
                    // Runs may not cross the end of the scanline, which also keeps the writes
                    // inside the width * 4 bytes of `out`.
                    if (count > width - x)
                        return TextureErrors::InvalidData;
                    if (pos >= size)
                        return TextureErrors::EndOfFile;
                    const uint8_t value = data[pos++];
                    // Writes every fourth byte, so the four separately stored channels end up
                    // interleaved as RGBE.
                    for (size_t i = 0; i < count; ++i)
                        out[(x++) * 4 + channel] = value;
                } else {
                    // A zero count would produce no pixel, so it is treated as corrupt data.
                    if (count == 0 || count > width - x)
                        return TextureErrors::InvalidData;
                    if (size - pos < count)
                        return TextureErrors::EndOfFile;
                    for (size_t i = 0; i < count; ++i)
                        out[(x++) * 4 + channel] = data[pos++];
                }
            }
        }
        return S_OK;
    }

    // Flat pixels, where (1,1,1,n) repeats the previous pixel n times, shifted
    // left by 8 bits for each directly preceding repeat marker.
    size_t x = 0;
    // Successive markers act as the digits of one count, lowest first: (1,1,1,4) then (1,1,1,1)
    // repeats 4 + 256 = 260 times. An ordinary pixel resets the shift.
    unsigned shift = 0;
    while (x < width) {
        if (size - pos < 4)
            return TextureErrors::EndOfFile;
        const uint8_t* p = data + pos;
        pos += 4;
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            // There is no pixel to repeat at the start of a scanline, since repeats do not reach
            // back into the row above. The shift limit allows three markers in a row.
            if (x == 0 || shift > 16)
                return TextureErrors::InvalidData;
            const size_t count = static_cast<size_t>(p[3]) << shift;
            if (count > width - x)
                return TextureErrors::InvalidData;
            // x advances with each copy, so the source is the pixel just written and the whole run
            // takes the same value.
            for (size_t i = 0; i < count; ++i, ++x)
                std::memcpy(out + x * 4, out + (x - 1) * 4, 4);
            shift += 8;
        } else {
            std::memcpy(out + x * 4, p, 4);
            ++x;
            shift = 0;
        }
    }
    return S_OK;
}

} // namespace

HRESULT LoadFromHDRMemory(const void* source, size_t size, TexMetadata* metadata, ScratchImage& image) noexcept
{
    // Emptying the image first means that the early error returns leave no earlier texture behind.
    image.Release();
    if (!source || size == 0)
        return E_INVALIDARG;
    const auto* data = static_cast<const uint8_t*>(source);

    try {
        size_t pos = 0;
        std::string_view line;
        if (!ReadLine(data, size, pos, line))
            return TextureErrors::InvalidData;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line != "#?RADIANCE"sv && line != "#?RGBE"sv)
            return TextureErrors::InvalidData;

        bool formatFound = false;
        // The header runs to the first blank line. Each FORMAT line must name the supported
        // encoding, and one must be present.
        for (;;) {
            if (!ReadLine(data, size, pos, line))
                return TextureErrors::EndOfFile;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty())
                break;
            if (line.substr(0, 7) == "FORMAT="sv) {
                std::string_view value = line.substr(7);
                while (!value.empty() && value.back() == ' ')
                    value.remove_suffix(1);
                if (value != "32-bit_rle_rgbe"sv)
                    return TextureErrors::NotSupported;
                formatFound = true;
            }
            // Comments and other variables (EXPOSURE, GAMMA, ...) are not applied.
        }
        if (!formatFound)
            return TextureErrors::InvalidData;

        size_t width = 0, height = 0;
        if (!ReadLine(data, size, pos, line))
            return TextureErrors::EndOfFile;
        if (HRESULT hr = ParseResolution(line, width, height); FAILED(hr))
            return hr;

        // Run-length coding packs at most ~16 pixels into a byte; anything
        // claiming far more is not a real image and is refused before allocating.
        const size_t available = size - pos;
        // Both sides are at most 16384 here, so the product cannot overflow. A 1024 x 1024 image
        // needs at least 16384 bytes after the header to pass.
        if (width * height / 64 > available)
            return TextureErrors::EndOfFile;

        // One scanline of raw RGBE, reused for each row; only the float image is held at full
        // size.
        std::vector<uint8_t> rgbe(width * 4);
        if (HRESULT hr = image.Initialize2D(DXGI_FORMAT_R32G32B32A32_FLOAT, width, height, 1, 1); FAILED(hr))
            return hr;
        // Cannot be null after a successful Initialize2D with one item and one level. The
        // reference dies with image.Release().
        const Image& out = *image.GetImage(0, 0, 0);

        for (size_t y = 0; y < height; ++y) {
            // pos carries over from row to row, as scanlines have no fixed length. A failure part
            // way discards the rows already converted.
            if (HRESULT hr = ReadScanline(data, size, pos, width, rgbe.data()); FAILED(hr)) {
                image.Release();
                return hr;
            }
            auto* row = reinterpret_cast<float*>(out.pixels + y * out.rowPitch);
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgbe[x * 4];
                // The exponent is biased by 128, and the extra 8 divides the mantissas by 256. For
                // (128, 64, 32, 129) the scale is 2^-7, giving 1.0, 0.5 and 0.25. Exponent 0 means
                // black.
                const float scale = p[3] == 0 ? 0.0f : std::ldexp(1.0f, static_cast<int>(p[3]) - (128 + 8));
                row[x * 4 + 0] = p[0] * scale;
                row[x * 4 + 1] = p[1] * scale;
                row[x * 4 + 2] = p[2] * scale;
                row[x * 4 + 3] = 1.0f;
            }
        }
        // Written only on success, so the caller's metadata is untouched by a failed load.
        if (metadata)
            *metadata = image.GetMetadata();
        return S_OK;
    } catch (const std::bad_alloc&) {
        image.Release();
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadFromHDRFile(const wchar_t* szFile, TexMetadata* metadata, ScratchImage& image) noexcept
{
    image.Release();
    std::vector<uint8_t> bytes;
    if (HRESULT hr = Detail::ReadWholeFile(szFile, bytes); FAILED(hr))
        return hr;
    // An empty file is reported as truncated data; passed on, it would come back as E_INVALIDARG.
    if (bytes.empty())
        return TextureErrors::EndOfFile;
    return LoadFromHDRMemory(bytes.data(), bytes.size(), metadata, image);
}

} // namespace DirectX
