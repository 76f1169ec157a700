#pragma once
// The player's view on screen: owns the screen elements (the scene element and, with the debug
// UI, the debug menus) drawn in ascending z-order, offers window input to them from the top
// down, selects the camera, reads the world's scene settings, and attaches the scene nodes
// that components announce.

#include "app/ApplicationOptions.h"
#include "events/IEventData.h"
#include "logic/IEngineView.h"

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class Actor;
class BasicCameraNode;
class IController;
class IEngineLogic;
class IKeyboardHandler;
class IPointerHandler;
class IRenderer;
class IScreenElement;
class ProcessManager;
class Scene;
class ScreenElementScene;
class GUI;
class ActorMenuUI;
class NodeMenuUI;
class AnimMenuUI;
class ScreenshotCapture;
struct WorldEdits;

class HumanView : public IEngineView {
public:
    using ScreenElements = std::list<std::shared_ptr<IScreenElement>>;

    // renderer: draws the frames and takes the background colour (null: nothing is drawn).
    // logic: where actors are looked up by id and name (may be null).
    HumanView(std::shared_ptr<IRenderer> renderer, IEngineLogic* logic, const ApplicationOptions& options);
    ~HumanView() override;

    HumanView(const HumanView&) = delete;
    HumanView& operator=(const HumanView&) = delete;

    // --- IEngineView
    HRESULT OnRestore() override;
    HRESULT OnLostDevice() override;
    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    void OnUpdate(const GameTimerDelta& timing) override;
    uint32_t GetType() override { return kHumanViewType; }
    const std::string& GetViewName() override;
    int32_t GetId() override { return viewId; }
    void OnAttach(int32_t id, ActorId actorId) override;
    int32_t OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- Human view
    // Inserts at the front; the next render sorts by z-order.
    virtual void PushElement(std::shared_ptr<IScreenElement> element);
    // Removes every occurrence.
    virtual void RemoveElement(std::shared_ptr<IScreenElement> element);
    virtual void SetRenderEnabled(bool enabled) { renderEnabled = enabled; }
    virtual void SetControlledActor(std::shared_ptr<Actor> controlled);
    // Empty when no camera was selected or its node is gone.
    virtual std::shared_ptr<BasicCameraNode> GetCamera();
    virtual std::shared_ptr<Scene> GetScene();
    // Selects the camera node of the named actor's camera component; otherwise keeps the camera.
    virtual void SetCameraActor(const std::string& actorName);
    // Reads the Scene element of the world (camera, background colour, fog), then shows and
    // restores the scene element.
    virtual bool LoadGame(pugi::xml_node world);
    virtual void RenderText() {}

    // Attach and unregister the nodes announced by scene-node components.
    void NewSceneComponentDelegate(IEventDataPtr event);
    void DestroySceneComponentDelegate(IEventDataPtr event);

    // --- Further access
    const ScreenElements& GetScreenElements() const { return screenElements; }
    const std::shared_ptr<ScreenElementScene>& GetSceneElement() const { return scene; }
    const std::shared_ptr<ProcessManager>& GetProcessManager() const { return processManager; }
    bool IsRenderEnabled() const { return renderEnabled; }
    void SetRunFullSpeed(bool fullSpeed) { runFullSpeed = fullSpeed; }
    int64_t GetLastDraw() const { return lastDraw; }
    bool HasDebugUI() const { return debugUI; }
    std::shared_ptr<Actor> GetControlledActor() const { return controlledActor.lock(); }
    // The GUI that draws the debug menus (Dear ImGui context and renderer).
    const std::shared_ptr<GUI>& GetGui() const { return gui; }
    void SetGui(std::shared_ptr<GUI> newGui) { gui = std::move(newGui); }

    // --- Tuning keys of the debug UI (nothing happens without it)
    // Ctrl+S: writes the menus' edits into the world file; the outcome is printed.
    bool SaveWorld();
    // F12: the next drawn frame, menus included, is saved as a PNG in "screenshots/".
    void RequestScreenshot();
    const std::shared_ptr<WorldEdits>& GetWorldEdits() const { return worldEdits; }

private:
    void SubscribeHandlers();
    void CreateDebugMenus();
    // Answers the tuning keys; false for any other key.
    bool OnTuningKey(WPARAM key);

    std::shared_ptr<IRenderer> renderer;
    IEngineLogic* logic;
    int32_t viewId = -1;
    std::weak_ptr<Actor> actor;
    int64_t currentTick = 0;
    int64_t lastDraw = 0;
    bool runFullSpeed = false;
    bool renderEnabled = true;
    std::shared_ptr<ProcessManager> processManager;
    ScreenElements screenElements;
    std::shared_ptr<ScreenElementScene> scene;
    std::weak_ptr<BasicCameraNode> camera;
    std::vector<std::shared_ptr<IPointerHandler>> pointerHandlers;
    std::vector<std::shared_ptr<IKeyboardHandler>> keyboardHandlers;
    bool debugUI;
    std::shared_ptr<ActorMenuUI> actorMenu;
    std::shared_ptr<NodeMenuUI> nodeMenu;
    std::shared_ptr<AnimMenuUI> animMenu;
    std::shared_ptr<WorldEdits> worldEdits;
    std::unique_ptr<ScreenshotCapture> screenshot;
    std::shared_ptr<IController> controller;
    std::weak_ptr<Actor> controlledActor;
    HWND windowHandle{};
    std::shared_ptr<GUI> gui;
    bool subscribed = false;
};
