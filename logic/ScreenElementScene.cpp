/*
 * Presents a scene graph to the view as one screen element. Restore, release and update calls go
 * to the root node, while drawing goes to a render pass that exists only for a Direct3D 12
 * renderer with a device. OnRender asks the camera source anew each frame and hands this object to
 * the pass as the scene. A modified-component event travels from the event manager to
 * RefreshInstances, which walks the event's subtree and has the mesh managers update their
 * instance records.
 */
#include "logic/ScreenElementScene.h"

#include "events/Events.h"
#include "events/IEventManager.h"
#include "render/D3DRenderer12.h"
#include "render/SceneRenderPass.h"
#include "scene/CameraNode.h"
#include "scene/MeshManager.h"
#include "scene/QualifierNode.h"
#include "scene/ShadowManager.h"

ScreenElementScene::ScreenElementScene(std::shared_ptr<IRenderer> sceneRenderer)
    : renderer(std::move(sceneRenderer))
{
    // A null renderer, another kind of renderer or one without a device leaves renderPass empty,
    // and OnRender then returns early.
    if (auto* d3dRenderer = dynamic_cast<D3DRenderer12*>(renderer.get()); d3dRenderer && d3dRenderer->GetDevice()) {
        renderPass = std::make_unique<SceneRenderPass>(d3dRenderer->GetDevice(), d3dRenderer->GetWidth(),
                                                       d3dRenderer->GetHeight(), d3dRenderer->GetBackBufferFormat(),
                                                       d3dRenderer->GetDepthBufferFormat());
        shadowManager->SetDevice(d3dRenderer->GetDevice());
    }
    if (IEventManager* events = IEventManager::Get())
        listening = events->AddListener(MakeDelegate(this, &ScreenElementScene::ModifiedSceneComponentDelegate),
                                        EvtData_Modified_Scene_Component::sk_EventType);
}

ScreenElementScene::~ScreenElementScene()
{
    // The delegate points at this object, so it has to go before the object does; with no event
    // manager at construction there is nothing to remove.
    if (!listening)
        return;
    if (IEventManager* events = IEventManager::Get())
        events->RemoveListener(MakeDelegate(this, &ScreenElementScene::ModifiedSceneComponentDelegate),
                               EvtData_Modified_Scene_Component::sk_EventType);
}

HRESULT ScreenElementScene::OnRestore()
{
    if (root)
        root->OnRestore();
    return 0;
}

HRESULT ScreenElementScene::OnLostDevice()
{
    if (root)
        root->OnRelease();
    return 0;
}

void ScreenElementScene::OnUpdate(const GameTimerDelta&)
{
    if (root)
        root->OnUpdate();
}

void ScreenElementScene::OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList)
{
    const std::shared_ptr<BasicCameraNode> camera = cameraSource ? cameraSource() : nullptr;
    if (!renderPass || !camera || !commandList)
        return;
    renderPass->Render(*this, camera, renderer->GetBackgroundColor(), renderer->GetRenderTarget(), timing,
                       *commandList);
}

namespace {
void RefreshInstances(const std::shared_ptr<SceneNode>& node, MeshManager& meshes, SkinnedMeshManager& skinned)
{
    if (auto mesh = std::dynamic_pointer_cast<MeshNode>(node)) {
        if (mesh->IsInstanced() && meshes.HasGroup(mesh->GetName()))
            meshes.RefreshAll();
    } else if (auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node)) {
        if (animated->IsInstanced() && skinned.HasGroup(animated->GetName()))
            skinned.RefreshGroup(animated->GetName());
    }
    // Goes on below nodes of other kinds too, since instanced meshes may hang under them.
    for (const auto& child : node->GetChildren())
        RefreshInstances(child, meshes, skinned);
}
} // namespace

void ScreenElementScene::ModifiedSceneComponentDelegate(IEventDataPtr event)
{
    const auto& modified = static_cast<const EvtData_Modified_Scene_Component&>(*event);
    // The event holds the node weakly: one destroyed in the meantime is skipped.
    if (std::shared_ptr<SceneNode> node = modified.node.lock())
        RefreshInstances(node, *meshManager, *skinnedMeshManager);
}
