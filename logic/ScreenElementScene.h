#pragma once
// The screen element that owns the scene graph: forwards restore, release and update to the
// scene's root, keeps the instance records of instanced nodes current when their component
// reports a move, and renders the scene each frame through its render pass (the render
// resources are made with the element when the renderer is the Direct3D 12 one).

#include "events/IEventData.h"
#include "logic/IScreenElement.h"
#include "scene/Scene.h"

#include <functional>
#include <memory>

class BasicCameraNode;
class IRenderer;
class SceneRenderPass;

class ScreenElementScene : public IScreenElement, public Scene {
public:
    // Where the pass takes its camera from each frame: the camera of the view that owns it.
    using CameraSource = std::function<std::shared_ptr<BasicCameraNode>()>;

    // Listens for EvtData_Modified_Scene_Component on the process-wide event manager. With a
    // Direct3D 12 renderer the scene's targets and effects are created on its device.
    explicit ScreenElementScene(std::shared_ptr<IRenderer> renderer = nullptr);
    ~ScreenElementScene() override;

    HRESULT OnRestore() override;
    HRESULT OnLostDevice() override;
    // Runs the render pass; without a camera (or a renderer) nothing is drawn and the
    // renderer's cleared background shows.
    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    void OnUpdate(const GameTimerDelta& timing) override;
    int32_t GetZOrder() const override { return 0; }
    void SetZOrder(int32_t) override {}
    bool IsVisible() const override { return visible; }
    void SetVisible(bool isVisible) override { visible = isVisible; }
    int32_t OnMsgProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

    // Attaches a node through the scene.
    bool AddChild(std::shared_ptr<SceneNode> node) { return Scene::AddChild(std::move(node)); }

    void SetCameraSource(CameraSource source) { cameraSource = std::move(source); }
    const std::unique_ptr<SceneRenderPass>& GetRenderPass() const { return renderPass; }

    // Refreshes the instance records of the instanced nodes in the event's subtree.
    void ModifiedSceneComponentDelegate(IEventDataPtr event);

private:
    bool visible = true;
    bool listening = false;
    std::shared_ptr<IRenderer> renderer;
    std::unique_ptr<SceneRenderPass> renderPass;
    CameraSource cameraSource;
};
