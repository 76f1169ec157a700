#pragma once
// The textures a pass draws into: up to eight colour targets and one depth-stencil.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

class Texture;

enum class AttachmentPoint : uint32_t {
    Color0,
    Color1,
    Color2,
    Color3,
    Color4,
    Color5,
    Color6,
    Color7,
    DepthStencil,
    NumAttachmentPoints
};

struct RenderTargetSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

class RenderTarget {
public:
    static constexpr size_t NumAttachmentPoints = static_cast<size_t>(AttachmentPoint::NumAttachmentPoints);

    // Stores `texture` (null clears the slot); a texture with a resource sets the size.
    void AttachTexture(AttachmentPoint attachmentPoint, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(AttachmentPoint attachmentPoint) const;
    const std::array<std::shared_ptr<Texture>, NumAttachmentPoints>& GetTextures() const { return textures; }
    RenderTargetSize GetSize() const { return size; }

private:
    std::array<std::shared_ptr<Texture>, NumAttachmentPoints> textures;
    RenderTargetSize size;
};
