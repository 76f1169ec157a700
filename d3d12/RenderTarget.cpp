/*
 * Keeps textures by attachment point and binds them as the output of a command list.
 * SetRenderTarget moves each usable texture to its writable state, tracks it and collects its view
 * before the bind.
 */
#include "d3d12/RenderTarget.h"

#include "d3d12/CommandList.h"
#include "d3d12/Texture.h"

#include <vector>

void RenderTarget::AttachTexture(AttachmentPoint attachmentPoint, std::shared_ptr<Texture> texture)
{
    const auto index = static_cast<size_t>(attachmentPoint);
    if (index >= NumAttachmentPoints)
        return;
    // The size follows the texture attached last that has a resource. Attaching null empties the
    // slot but keeps the size.
    if (texture && texture->GetD3D12Resource()) {
        const D3D12_RESOURCE_DESC desc = texture->GetD3D12ResourceDesc();
        size = {static_cast<uint32_t>(desc.Width), desc.Height};
    }
    textures[index] = std::move(texture);
}

std::shared_ptr<Texture> RenderTarget::GetTexture(AttachmentPoint attachmentPoint) const
{
    const auto index = static_cast<size_t>(attachmentPoint);
    return index < NumAttachmentPoints ? textures[index] : nullptr;
}

void CommandList::SetRenderTarget(const RenderTarget& renderTarget)
{
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> renderTargetViews;
    const auto& textures = renderTarget.GetTextures();
    // Colour attachments are the points numbered below DepthStencil, so the enum order matters
    // here.
    for (size_t i = 0; i < static_cast<size_t>(AttachmentPoint::DepthStencil); ++i) {
        const auto& texture = textures[i];
        if (!texture || !texture->HasRenderTargetView())
            continue;
        TransitionBarrier(*texture, D3D12_RESOURCE_STATE_RENDER_TARGET);
        renderTargetViews.push_back(texture->GetRenderTargetView());
        TrackResource(*texture);
    }

    D3D12_CPU_DESCRIPTOR_HANDLE depthStencilView{};
    const auto& depthTexture = textures[static_cast<size_t>(AttachmentPoint::DepthStencil)];
    const bool hasDepth = depthTexture && depthTexture->HasDepthStencilView();
    if (hasDepth) {
        TransitionBarrier(*depthTexture, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        depthStencilView = depthTexture->GetDepthStencilView();
        TrackResource(*depthTexture);
    }
    // The transitions must be on the command list before any draw writes to these targets.
    FlushResourceBarriers();
    // FALSE says that the array holds one handle per target, not the start of a contiguous range.
    d3d12CommandList->OMSetRenderTargets(static_cast<UINT>(renderTargetViews.size()), renderTargetViews.data(), FALSE,
                                         hasDepth ? &depthStencilView : nullptr);
}
