#pragma once
// Reading a texture back to the CPU, as screenshots and image captures need it: a copy of
// the texture's first subresource into a readback buffer, recorded on a command list, and
// once that list has run, its pixels as tightly packed 8-bit RGBA rows whatever the row
// pitch of the copy.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <cstdint>
#include <vector>

using Microsoft::WRL::ComPtr;

class CommandList;
class Device;
class Texture;

// What becomes of the alpha channel: kept as stored, or made opaque (a back buffer's alpha is
// not what the screen shows).
enum class ReadbackAlpha { Keep, Opaque };

class TextureReadback {
public:
    // Records the copy on `commandList`. The texture must be a single-sampled 2-D texture of an
    // 8-bit RGBA or BGRA format (UNORM, _SRGB or TYPELESS; BGRX too); anything else throws
    // std::invalid_argument naming the format.
    TextureReadback(CommandList& commandList, const Texture& texture);

    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }

    // The pixels, once the list's fence has passed: rows top to bottom, channels in RGBA order
    // (BGRA formats are swizzled; _SRGB bytes are returned as they are stored, already encoded
    // for display, as image files expect them).
    std::vector<uint8_t> ReadRgba8(ReadbackAlpha alpha = ReadbackAlpha::Keep) const;

private:
    ComPtr<ID3D12Resource> buffer;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    uint32_t width = 0;
    uint32_t height = 0;
    bool bgra = false;
    bool opaqueFormat = false;
};

// Copies `texture` on the device's direct queue after the work already queued there, waits for
// it and returns the RGBA rows (see TextureReadback).
std::vector<uint8_t> ReadTextureRgba8(Device& device, const Texture& texture,
                                      ReadbackAlpha alpha = ReadbackAlpha::Keep);
