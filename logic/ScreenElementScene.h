#pragma once
// The screen element that owns the scene graph: forwards restore, release and update to the
// scene's root, keeps the instance records of instanced nodes current when their component
// reports a move, and renders the scene through its render pass.

#include "events/IEventData.h"
#include "logic/IScreenElement.h"
#include "scene/Scene.h"

#include <memory>

class ScreenElementScene;

// What draws the scene each frame (shadow map, lit pass, copy into the renderer's target).
class ISceneRenderPass
{
public:
    virtual ~ISceneRenderPass() = default;
    virtual void Render(ScreenElementScene& scene, const GameTimerDelta& timing,
                        const std::shared_ptr<CommandList>& commandList) = 0;
};

class ScreenElementScene : public IScreenElement, public Scene
{
public:
    // Listens for EvtData_Modified_Scene_Component on the process-wide event manager.
    ScreenElementScene();
    ~ScreenElementScene() override;

    HRESULT OnRestore() override;
    HRESULT OnLostDevice() override;
    // Runs the render pass, when one is installed.
    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    void OnUpdate(const GameTimerDelta& timing) override;
    int32_t GetZOrder() const override { return 0; }
    void SetZOrder(int32_t) override {}
    bool IsVisible() const override { return visible; }
    void SetVisible(bool isVisible) override { visible = isVisible; }
    int32_t OnMsgProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

    // Attaches a node through the scene.
    bool AddChild(std::shared_ptr<SceneNode> node) { return Scene::AddChild(std::move(node)); }

    void SetRenderPass(std::shared_ptr<ISceneRenderPass> pass) { renderPass = std::move(pass); }
    const std::shared_ptr<ISceneRenderPass>& GetRenderPass() const { return renderPass; }

    // Refreshes the instance records of the instanced nodes in the event's subtree.
    void ModifiedSceneComponentDelegate(IEventDataPtr event);

private:
    bool visible = true;
    bool listening = false;
    std::shared_ptr<ISceneRenderPass> renderPass;
};
