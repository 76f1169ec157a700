#pragma once
// Keeps the registered shadow cameras (by node name) and the shadow map's size, viewport and
// scissor rectangle. The depth target itself is made by the rendering code from the first
// camera's size (see GetMapSize), which changes only when a camera is registered.

#include "scene/ShadowCameraNode.h"

#include <windows.h>

#include <d3d12.h>

#include <map>
#include <memory>
#include <string>

class RenderTarget;

class ShadowManager
{
public:
    using Cameras = std::map<std::string, std::shared_ptr<ShadowCameraNode>>;

    // Nothing for null or a node that is not a ShadowCameraNode (its subtree is not searched);
    // a camera with the name of a registered one replaces it.
    void AddShadowCamera(const std::shared_ptr<SceneNode>& node);
    // Takes the size, viewport and scissor rectangle from the first camera.
    void RebuildRenderTarget();

    const Cameras& GetCameras() const { return cameras; }
    // The first camera, or empty.
    std::shared_ptr<ShadowCameraNode> GetFirstCamera() const;
    DXGI_FORMAT GetDepthFormat() const { return depthFormat; }
    const std::shared_ptr<RenderTarget>& GetRenderTarget() const { return renderTarget; }
    void SetRenderTarget(std::shared_ptr<RenderTarget> target) { renderTarget = std::move(target); }
    const D3D12_VIEWPORT& GetViewport() const { return viewport; }
    const D3D12_RECT& GetScissorRect() const { return scissorRect; }
    // Width and height of the shadow map fixed at the last registration.
    int32_t GetMapWidth() const { return mapWidth; }
    int32_t GetMapHeight() const { return mapHeight; }

private:
    Cameras cameras;
    DXGI_FORMAT depthFormat = DXGI_FORMAT_D32_FLOAT;
    std::shared_ptr<RenderTarget> renderTarget;
    D3D12_VIEWPORT viewport{};
    D3D12_RECT scissorRect{};
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
};
