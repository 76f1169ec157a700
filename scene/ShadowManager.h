#pragma once
// Keeps the registered shadow cameras (one per node name, in registration order) and the
// shadow map's depth render target, viewport and scissor rectangle, all sized from the
// first camera when a camera is registered.

#include "scene/ShadowCameraNode.h"

#include <windows.h>

#include <d3d12.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class Device;
class RenderTarget;

class ShadowManager {
public:
    // Registration order; the first entry renders the shadow map.
    using Cameras = std::vector<std::shared_ptr<ShadowCameraNode>>;

    ShadowManager();
    ~ShadowManager();

    // The device the depth texture is created with; until one is given only the size,
    // viewport and scissor rectangle are kept. Giving one builds the target at once.
    void SetDevice(std::shared_ptr<Device> newDevice);
    // Nothing for null or a node that is not a ShadowCameraNode (its subtree is not searched);
    // a camera with the name of a registered one takes its place in the order.
    void AddShadowCamera(const std::shared_ptr<SceneNode>& node);
    // Withdraws the camera (when it is the registered one of its name); the target is rebuilt
    // for the camera that is now first.
    void RemoveShadowCamera(const std::shared_ptr<SceneNode>& node);
    // Size, viewport, scissor rectangle and (with a device) the depth texture from the first
    // camera's ShadowProps, clamped to what a texture can have.
    void RebuildRenderTarget();

    const Cameras& GetCameras() const { return cameras; }
    // The first camera, or empty.
    std::shared_ptr<ShadowCameraNode> GetFirstCamera() const;
    DXGI_FORMAT GetDepthFormat() const { return depthFormat; }
    const std::shared_ptr<RenderTarget>& GetRenderTarget() const { return renderTarget; }
    const D3D12_VIEWPORT& GetViewport() const { return viewport; }
    const D3D12_RECT& GetScissorRect() const { return scissorRect; }
    // Width and height of the shadow map fixed at the last registration.
    uint32_t GetMapWidth() const { return mapWidth; }
    uint32_t GetMapHeight() const { return mapHeight; }

    // Shadow maps are kept between 1 and the largest 2-D texture side.
    static uint32_t ClampMapSide(int32_t side);

private:
    Cameras cameras;
    DXGI_FORMAT depthFormat = DXGI_FORMAT_D32_FLOAT;
    std::shared_ptr<RenderTarget> renderTarget;
    D3D12_VIEWPORT viewport{};
    D3D12_RECT scissorRect{};
    uint32_t mapWidth = 0;
    uint32_t mapHeight = 0;
    std::shared_ptr<Device> device;
};
