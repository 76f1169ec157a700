#pragma once
// The frame's scene rendering pass and the render resources it draws with: the scene's own
// colour and depth targets, the four lit effects (made with the pass) and the four shadow
// effects and the sampleable shadow texture (made on the first frame with a shadow camera).
//
// Each frame: cull the instanced groups against the camera, refresh the light records for the
// camera's view, render the first shadow camera's depth map, draw the lit scene into the
// scene targets (the opaque meshes, then the transparent ones blended back to front) and copy
// the result into the output target (the renderer's back buffer and depth), on which the GUI is
// drawn afterwards.

#include "d3d12/RenderTarget.h"

#include <windows.h>

#include <d3d12.h>

#include <array>
#include <cstdint>
#include <memory>

class BasicCameraNode;
class CommandList;
class Device;
class EffectAnimInstancedPSO;
class EffectAnimPSO;
class EffectAnimShadowInstancedPSO;
class EffectInstancedPSO;
class EffectPSO;
class EffectShadowAnimPSO;
class EffectShadowInstancedPSO;
class EffectShadowPSO;
class Scene;
class ShadowCameraNode;
class Texture;
struct GameTimerDelta;

class SceneRenderPass {
public:
    // Targets of width x height in the renderer's back-buffer and depth formats.
    SceneRenderPass(std::shared_ptr<Device> device, uint32_t width, uint32_t height, DXGI_FORMAT colorFormat,
                    DXGI_FORMAT depthFormat);
    ~SceneRenderPass();
    SceneRenderPass(const SceneRenderPass&) = delete;
    SceneRenderPass& operator=(const SceneRenderPass&) = delete;

    // Draws the scene seen by the camera, clears to `background` where nothing is drawn, and
    // copies colour and depth into `output`. Without a group-0 node nothing is recorded.
    void Render(Scene& scene, const std::shared_ptr<BasicCameraNode>& camera, const std::array<float, 4>& background,
                const RenderTarget& output, const GameTimerDelta& timing, CommandList& commandList);

    const RenderTarget& GetRenderTarget() const { return renderTarget; }
    const std::shared_ptr<Texture>& GetShadowTexture() const { return shadowTexture; }
    const std::shared_ptr<EffectPSO>& GetEffect() const { return effect; }
    const std::shared_ptr<EffectShadowPSO>& GetShadowEffect() const { return shadowEffect; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }

private:
    void CullInstances(Scene& scene, const BasicCameraNode& camera);
    void RenderShadowMap(Scene& scene, const std::shared_ptr<ShadowCameraNode>& shadowCamera,
                         const std::shared_ptr<class SceneNode>& group, const GameTimerDelta& timing,
                         CommandList& commandList);
    void CreateShadowEffects(Scene& scene);
    void SetUpLitEffects(Scene& scene, const BasicCameraNode& camera);
    void CopyToOutput(const RenderTarget& output, CommandList& commandList);

    std::shared_ptr<Device> device;
    RenderTarget renderTarget;
    DXGI_FORMAT colorFormat;
    DXGI_FORMAT depthFormat;
    uint32_t width;
    uint32_t height;
    std::shared_ptr<EffectPSO> effect;
    std::shared_ptr<EffectAnimPSO> animEffect;
    std::shared_ptr<EffectInstancedPSO> instancedEffect;
    std::shared_ptr<EffectAnimInstancedPSO> animInstancedEffect;
    std::shared_ptr<EffectShadowPSO> shadowEffect;
    std::shared_ptr<EffectShadowAnimPSO> shadowAnimEffect;
    std::shared_ptr<EffectShadowInstancedPSO> shadowInstancedEffect;
    std::shared_ptr<EffectAnimShadowInstancedPSO> shadowAnimInstancedEffect;
    std::shared_ptr<Texture> shadowTexture;
    D3D12_VIEWPORT viewport;
    D3D12_RECT scissorRect;
};
