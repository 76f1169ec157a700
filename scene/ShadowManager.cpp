/*
 * Whatever changes the camera list or the device ends in RebuildRenderTarget, which reads the
 * first camera's settings and replaces the depth texture. Camera and device may therefore arrive
 * in either order: the texture appears once both are there.
 */
#include "scene/ShadowManager.h"

#include "d3d12/Device.h"
#include "d3d12/RenderTarget.h"
#include "d3d12/Texture.h"

#include <d3dx12.h>

#include <algorithm>
#include <limits>

ShadowManager::ShadowManager()
    : renderTarget(std::make_shared<RenderTarget>())
{}

ShadowManager::~ShadowManager() = default;

void ShadowManager::SetDevice(std::shared_ptr<Device> newDevice)
{
    device = std::move(newDevice);
    RebuildRenderTarget();
}

void ShadowManager::AddShadowCamera(const std::shared_ptr<SceneNode>& node)
{
    auto camera = std::dynamic_pointer_cast<ShadowCameraNode>(node);
    if (!camera)
        return;
    // Replacing in place keeps the camera's rank, so the first camera stays first. Adding the same
    // camera again also picks up edited ShadowProps through the rebuild.
    auto sameName = std::find_if(cameras.begin(), cameras.end(),
                                 [&](const auto& registered) { return registered->GetName() == camera->GetName(); });
    if (sameName != cameras.end())
        *sameName = camera;
    else
        cameras.push_back(camera);
    RebuildRenderTarget();
}

void ShadowManager::RemoveShadowCamera(const std::shared_ptr<SceneNode>& node)
{
    // Matches by pointer, so another camera with the same name removes nothing.
    auto registered = std::find(cameras.begin(), cameras.end(), std::dynamic_pointer_cast<ShadowCameraNode>(node));
    if (!node || registered == cameras.end())
        return;
    cameras.erase(registered);
    // When the last camera goes, the rebuild returns early and the previous size and texture stay.
    RebuildRenderTarget();
}

std::shared_ptr<ShadowCameraNode> ShadowManager::GetFirstCamera() const
{
    return cameras.empty() ? nullptr : cameras.front();
}

uint32_t ShadowManager::ClampMapSide(int32_t side)
{
    // Both limits and the value are compared as 64-bit integers, so nothing wraps: -5 and 0 give
    // 1, 2048 stays, and 20000 gives 16384.
    return static_cast<uint32_t>(std::clamp<int64_t>(side, 1, D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION));
}

void ShadowManager::RebuildRenderTarget()
{
    const std::shared_ptr<ShadowCameraNode> first = GetFirstCamera();
    if (!first)
        return;
    // The sizes are set before the device test, so they are valid without a device.
    mapWidth = ClampMapSide(first->GetShadowProps().width);
    mapHeight = ClampMapSide(first->GetShadowProps().height);
    viewport = D3D12_VIEWPORT{0.0f, 0.0f, static_cast<float>(mapWidth), static_cast<float>(mapHeight), 0.0f, 1.0f};
    // The scissor reaches the largest coordinate, which leaves the viewport as the actual limit.
    scissorRect = D3D12_RECT{0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    if (!device)
        return;

    const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(depthFormat, mapWidth, mapHeight, 1, 1, 1, 0,
                                                   D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    // Depth 1 is the far end of the viewport's 0 to 1 range.
    const CD3DX12_CLEAR_VALUE clearValue(depthFormat, 1.0f, 0);
    std::shared_ptr<Texture> depth = device->CreateTexture(desc, &clearValue);
    depth->SetName(L"Shadow Render Target");
    renderTarget->AttachTexture(AttachmentPoint::DepthStencil, depth);
}
