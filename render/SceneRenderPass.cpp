/*
 * Renders a scene into colour and depth targets of its own and copies the result to the caller's
 * output. Each frame runs in a fixed order: cull the instances, update the lights, draw the shadow
 * map, set up the lit effects, draw opaque and then transparent meshes, copy. Single nodes are
 * drawn by visitors walking the scene group, instanced groups by effects reading the registries.
 * The shadow map reaches the lit effects through shadowTexture, a copy of the shadow depth that is
 * kept between frames.
 */
#include "render/SceneRenderPass.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/Texture.h"
#include "render/EffectInstancedPSO.h"
#include "render/EffectPSO.h"
#include "render/EffectShadowInstancedPSO.h"
#include "render/EffectShadowPSO.h"
#include "render/TransparentPass.h"
#include "scene/CameraNode.h"
#include "scene/LightManager.h"
#include "scene/MeshManager.h"
#include "scene/QualifierNode.h"
#include "scene/Scene.h"
#include "scene/SceneVisitor.h"
#include "scene/ShadowManager.h"
#include "scene/ShadowSceneVisitor.h"

#include <d3dx12.h>

#include <limits>

using namespace DirectX;

namespace {
// Only the optimized clear value given at creation. Render clears to the background it is passed;
// Direct3D 12 allows another colour, but such a clear may be slower.
constexpr float DefaultClearColor[4] = {0.4f, 0.6f, 0.9f, 1.0f};

std::shared_ptr<Texture> CreateTarget(Device& device, DXGI_FORMAT format, uint32_t width, uint32_t height,
                                      D3D12_RESOURCE_FLAGS flags, const D3D12_CLEAR_VALUE& clearValue,
                                      const wchar_t* name)
{
    // One array slice, one mip level and one sample per pixel.
    const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(format, width, height, 1, 1, 1, 0, flags);
    std::shared_ptr<Texture> texture = device.CreateTexture(desc, &clearValue);
    texture->SetName(name);
    return texture;
}

// Appends {i} for each member of each group whose merged box the frustum does not miss.
template <class Registry>
void CullRegistry(Registry& registry, const BoundingFrustum& frustum)
{
    // The list is emptied first, or members seen last frame would stay in it. An index is the
    // member's position in its group: if only member 1 of 4 is outside, the list becomes {0}, {2},
    // {3}. Boxes that merely touch the frustum count as visible.
    for (const auto& [name, members] : registry.GetGroups()) {
        std::vector<VisibleInstance>& visible = registry.GetVisibleList(name);
        visible.clear();
        for (uint32_t i = 0; i < members.size(); ++i) {
            if (frustum.Contains(members[i]->GetAABBMerged()) != DISJOINT)
                visible.push_back(VisibleInstance{i});
        }
    }
}

XMMATRIX Load(const XMFLOAT4X4& matrix)
{
    return XMLoadFloat4x4(&matrix);
}
} // namespace

SceneRenderPass::SceneRenderPass(std::shared_ptr<Device> passDevice, uint32_t targetWidth, uint32_t targetHeight,
                                 DXGI_FORMAT targetFormat, DXGI_FORMAT targetDepthFormat)
    : device(std::move(passDevice))
    , colorFormat(targetFormat)
    , depthFormat(targetDepthFormat)
    , width(targetWidth)
    , height(targetHeight)
    , viewport{0.0f, 0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight), 0.0f, 1.0f}
    , scissorRect{0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}
{
    // The targets are created with the same formats that the instanced effects receive below,
    // because a pipeline's formats must match the targets bound when it draws.
    renderTarget.AttachTexture(
        AttachmentPoint::Color0,
        CreateTarget(*device, colorFormat, width, height, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                     CD3DX12_CLEAR_VALUE(colorFormat, DefaultClearColor), L"Color Render Target"));
    renderTarget.AttachTexture(AttachmentPoint::DepthStencil,
                               CreateTarget(*device, depthFormat, width, height,
                                            D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                                            CD3DX12_CLEAR_VALUE(depthFormat, 1.0f, 0), L"Depth Render Target"));
    // Lighting on, decal off. The shadow effects are not built here, since they need the shadow
    // manager of a scene.
    effect = std::make_shared<EffectPSO>(device, true, false);
    animEffect = std::make_shared<EffectAnimPSO>(device, true, false);
    instancedEffect = std::make_shared<EffectInstancedPSO>(device, colorFormat, depthFormat);
    animInstancedEffect = std::make_shared<EffectAnimInstancedPSO>(device, colorFormat, depthFormat);
}

SceneRenderPass::~SceneRenderPass() = default;

void SceneRenderPass::Render(Scene& scene, const std::shared_ptr<BasicCameraNode>& camera,
                             const std::array<float, 4>& background, const RenderTarget& output,
                             const GameTimerDelta& timing, CommandList& commandList)
{
    // Everything drawn hangs under the root's first group node. Without a root, that node or a
    // camera, the method returns before recording anything, so the output keeps its contents.
    const std::shared_ptr<SceneNode> group = scene.GetRoot() ? scene.GetRoot()->GetGroupNode(0) : nullptr;
    if (!group || !camera)
        return;

    // Has to come first: the shadow and the lit instanced draws both plan from the visible lists
    // filled here.
    CullInstances(scene, *camera);
    scene.GetLightManager().Update(Load(camera->GetFromRoot()));
    if (const std::shared_ptr<ShadowCameraNode> shadowCamera = scene.GetShadowManager().GetFirstCamera())
        RenderShadowMap(scene, shadowCamera, group, timing, commandList);

    SetUpLitEffects(scene, *camera);
    // Created after the shadow pass, which may have created or replaced shadowTexture; earlier,
    // the visitors would be given the previous pointer.
    SceneVisitor visitor(&commandList, camera, effect.get(), false, shadowTexture);
    SceneVisitorAnim animVisitor(&commandList, camera, animEffect.get(), false, shadowTexture);

    commandList.ClearTexture(renderTarget.GetTexture(AttachmentPoint::Color0), background.data());
    commandList.ClearDepthStencilTexture(renderTarget.GetTexture(AttachmentPoint::DepthStencil), 1.0f);
    // The shadow pass leaves its own viewport, scissor rectangle and target bound, so all three
    // are set again before the lit draws.
    commandList.SetViewport(viewport);
    commandList.SetScissorRect(scissorRect);
    commandList.SetRenderTarget(renderTarget);
    group->Accept(visitor);
    group->Accept(animVisitor);
    instancedEffect->Draw(commandList, timing);
    animInstancedEffect->Draw(commandList, timing);
    // Drawn last, because blending needs the opaque colours already in the target and the opaque
    // depth to be hidden by.
    DrawTransparentItems(PlanTransparentItems(scene, *group, *camera),
                         {*effect, *animEffect, *instancedEffect, *animInstancedEffect}, camera, shadowTexture, timing,
                         commandList);

    CopyToOutput(output, commandList);
}

void SceneRenderPass::CullInstances(Scene& scene, const BasicCameraNode& camera)
{
    CullRegistry(scene.GetMeshManager(), camera.GetFrustum());
    CullRegistry(scene.GetSkinnedMeshManager(), camera.GetFrustum());
}

// Each effect is built the first time a shadow map is drawn and then kept, with the shadow manager
// of that moment. The rasterizer's depth bias is fixed at construction, so a later change of bias
// does not reach an existing effect.
void SceneRenderPass::CreateShadowEffects(Scene& scene)
{
    const std::shared_ptr<ShadowManager> shadows(scene.GetShadowManagerPtr());
    if (!shadowEffect)
        shadowEffect = std::make_shared<EffectShadowPSO>(device, shadows);
    if (!shadowAnimEffect)
        shadowAnimEffect = std::make_shared<EffectShadowAnimPSO>(device, shadows);
    if (!shadowInstancedEffect)
        shadowInstancedEffect = std::make_shared<EffectShadowInstancedPSO>(device, shadows);
    if (!shadowAnimInstancedEffect)
        shadowAnimInstancedEffect = std::make_shared<EffectAnimShadowInstancedPSO>(device, shadows);
}

void SceneRenderPass::RenderShadowMap(Scene& scene, const std::shared_ptr<ShadowCameraNode>& shadowCamera,
                                      const std::shared_ptr<SceneNode>& group, const GameTimerDelta& timing,
                                      CommandList& commandList)
{
    ShadowManager& shadows = scene.GetShadowManager();
    const RenderTarget& shadowTarget = *shadows.GetRenderTarget();
    const std::shared_ptr<Texture> depth = shadowTarget.GetTexture(AttachmentPoint::DepthStencil);
    // Without a depth texture nothing is recorded, and the lit effects keep the shadow transform
    // and shadow map they had.
    if (!depth)
        return;
    CreateShadowEffects(scene);

    // The light's box is the shadow camera's projection depth: its full extent along the
    // light (twice the half extent), so nothing inside it lies beyond FarZ.
    const float farZ = 2.0f * shadowCamera->GetLightBounds().Extents.z;
    const auto mapWidth = static_cast<float>(shadows.GetMapWidth());
    const auto mapHeight = static_cast<float>(shadows.GetMapHeight());
    // Each effect takes its own type of registry, so these calls stay outside the loop, which
    // handles the setters both inherit.
    shadowInstancedEffect->SetInstanceRegistry(scene.GetMeshManagerPtr());
    shadowAnimInstancedEffect->SetInstanceRegistry(scene.GetSkinnedMeshManagerPtr());
    // The cast gives both list elements one type; a braced list of two different pointer types
    // would not compile.
    for (EffectShadowInstancedPSO* instanced :
         {shadowInstancedEffect.get(), static_cast<EffectShadowInstancedPSO*>(shadowAnimInstancedEffect.get())}) {
        instanced->SetViewMatrix(Load(shadowCamera->GetFromRoot()));
        instanced->SetProjectionMatrix(Load(shadowCamera->GetProjection()));
        // With a half extent of 50 along the light, the range is 0 to 100.
        instanced->SetNearFar(0.0f, farZ);
        instanced->SetRenderTargetSize(mapWidth, mapHeight);
    }
    ShadowSceneVisitor visitor(&commandList, shadowCamera, shadowEffect.get());
    ShadowSceneAnimVisitor animVisitor(&commandList, shadowCamera, shadowAnimEffect.get());

    // 1.0 is the far end of the depth range, so texels that no mesh covers hold the farthest
    // depth.
    commandList.ClearDepthStencilTexture(depth, 1.0f);
    commandList.SetViewport(shadows.GetViewport());
    commandList.SetScissorRect(shadows.GetScissorRect());
    commandList.SetRenderTarget(shadowTarget);
    group->Accept(visitor);
    group->Accept(animVisitor);
    shadowInstancedEffect->Draw(commandList, timing);
    shadowAnimInstancedEffect->Draw(commandList, timing);

    // DirectXMath keeps a matrix's translation in its fourth row; transposing moves it to the
    // fourth column, the layout in which these two effects are handed the transform.
    const XMMATRIX shadowTransform = XMMatrixTranspose(Load(shadowCamera->GetShadowTransform()));
    effect->SetShadowTransform(shadowTransform);
    animEffect->SetShadowTransform(shadowTransform);

    // Sized from the depth texture it copies, so the copy always matches.
    const D3D12_RESOURCE_DESC depthDesc = depth->GetD3D12ResourceDesc();
    // The texture is reused until the map's size changes: going from 2048 to 4096 texels creates a
    // new one, while an equal size keeps the old. CopyResource requires equal dimensions and
    // formats of one family, so the shadow depth must be a 32-bit single-channel format to match
    // R32_FLOAT.
    if (!shadowTexture || shadowTexture->GetD3D12ResourceDesc().Width != depthDesc.Width ||
        shadowTexture->GetD3D12ResourceDesc().Height != depthDesc.Height) {
        const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R32_FLOAT, depthDesc.Width, depthDesc.Height, 1, 1);
        shadowTexture = device->CreateTexture(desc);
        shadowTexture->SetName(L"Shadow Texture");
    }
    // Must follow all four shadow draws, or the copy would lack the casters drawn after it.
    commandList.CopyResource(*shadowTexture, *depth);
    // Set on every shadow pass, so a replaced texture also reaches the instanced effects. The
    // other two lit effects get theirs through the visitors.
    instancedEffect->SetShadowMap(shadowTexture);
    animInstancedEffect->SetShadowMap(shadowTexture);
}

// Hands this frame's scene state to the four lit effects. The instanced ones get view, projection
// and sizes here, as no visitor serves them; for the other two, the camera goes to the visitors
// instead.
void SceneRenderPass::SetUpLitEffects(Scene& scene, const BasicCameraNode& camera)
{
    const XMFLOAT4& fogColor = scene.GetFogColor();
    const auto lights = scene.GetLightManagerPtr();
    effect->SetFogProperties(fogColor, scene.GetFogStart(), scene.GetFogRange());
    animEffect->SetFogProperties(fogColor, scene.GetFogStart(), scene.GetFogRange());
    effect->SetLightManager(lights);
    animEffect->SetLightManager(lights);
    instancedEffect->SetInstanceRegistry(scene.GetMeshManagerPtr());
    animInstancedEffect->SetInstanceRegistry(scene.GetSkinnedMeshManagerPtr());
    for (EffectInstancedPSO* instanced :
         {instancedEffect.get(), static_cast<EffectInstancedPSO*>(animInstancedEffect.get())}) {
        instanced->SetFogProperties(fogColor, scene.GetFogStart(), scene.GetFogRange());
        instanced->SetLightManager(lights);
        instanced->SetShadowManager(scene.GetShadowManagerPtr());
        instanced->SetViewMatrix(Load(camera.GetFromRoot()));
        instanced->SetProjectionMatrix(Load(camera.GetProjection()));
        instanced->SetNearFar(camera.GetFrustum().Near, camera.GetFrustum().Far);
        // This pass's own target size, which is what the lit draws cover, not a size taken from
        // the output.
        instanced->SetRenderTargetSize(static_cast<float>(width), static_cast<float>(height));
    }
}

void SceneRenderPass::CopyToOutput(const RenderTarget& output, CommandList& commandList)
{
    const std::shared_ptr<Texture> color = renderTarget.GetTexture(AttachmentPoint::Color0);
    // Either output attachment may be absent and is then skipped. CopyResource needs equal sample
    // counts, so a multisampled colour target would be resolved instead; the single-sampled one
    // made by CreateTarget is copied.
    if (const std::shared_ptr<Texture> outputColor = output.GetTexture(AttachmentPoint::Color0)) {
        if (color->GetD3D12ResourceDesc().SampleDesc.Count > 1)
            commandList.ResolveSubresource(*outputColor, *color);
        else
            commandList.CopyResource(*outputColor, *color);
    }
    // Copied whole, so the output's depth texture must have this pass's size and a compatible
    // format.
    if (const std::shared_ptr<Texture> outputDepth = output.GetTexture(AttachmentPoint::DepthStencil))
        commandList.CopyResource(*outputDepth, *renderTarget.GetTexture(AttachmentPoint::DepthStencil));
}
