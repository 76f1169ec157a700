/*
 * Connects one on-screen view to the event system, the renderer and window input. Scene nodes
 * arrive through events and are hung into the scene element, while LoadGame applies the world's
 * camera, background and fog settings and puts that element on the screen list. OnRender sorts the
 * list, draws it from bottom to top and adds the GUI last; OnMsgProc walks the same list
 * backwards, so the topmost element gets input first, and what no element claims goes to the
 * keyboard and pointer handlers. With the debug UI, menus share the list, and their edits are
 * collected until SaveWorld writes them.
 */
#include "logic/HumanView.h"

#include "actors/Actor.h"
#include "actors/CameraComponent.h"
#include "app/Application.h"
#include "app/WindowSurface.h"
#include "events/Events.h"
#include "events/GameTimerDelta.h"
#include "events/IEventManager.h"
#include "events/ProcessManager.h"
#include "d3d12/RenderTarget.h"
#include "d3d12/Texture.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanViewAccess.h"
#include "logic/IEngineLogic.h"
#include "logic/InputHandlers.h"
#include "logic/ScreenElementScene.h"
#include "render/GUI.h"
#include "render/IRenderer.h"
#include "render/ScreenshotCapture.h"
#include "scene/CameraNode.h"
#include "scene/MeshManager.h"
#include "ui/ActorMenuUI.h"
#include "ui/AnimMenuUI.h"
#include "ui/NodeMenuUI.h"
#include "ui/WorldEdits.h"
#include "ui/WorldSaver.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_win32.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace {
// Below this many nanoseconds between draws a tick is not drawn (unless running at full speed).
constexpr int64_t kMinimumDrawInterval = 16'000;

// A colour channel attribute: 1.0 when missing; a value that is not a number is reported and
// also gives 1.0.
float ReadColorChannel(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        return 1.0f;
    const char* text = attribute.value();
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const float value = std::strtof(text, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r'))
        ++end;
    // Trailing blanks are accepted, other leftovers are not: "0.5 " gives 0.5, while "0.5x" and
    // the overflowing "1e99" give 1.0.
    if (end == text || !end || *end != '\0' || errno == ERANGE) {
        std::cerr << element.name() << ": attribute " << name << "=\"" << text << "\" is not a number; using 1.0\n";
        return 1.0f;
    }
    return value;
}

// True while a menu's text field has the keyboard: what has been typed there is not yet in
// the world.
bool TextFieldBeingEdited()
{
    // A dragged slider is an active item too, and the text state keeps the ID of the last field
    // edited, so only the two IDs matching means that typing is going on.
    const ImGuiContext* context = ImGui::GetCurrentContext();
    return context && context->ActiveId != 0 && context->InputTextState.ID == context->ActiveId;
}

// Mouse messages pack x into the low word and y into the high word: 0x00C80140 gives x = 0x0140 =
// 320 and y = 0x00C8 = 200.
uint32_t LowWord(LPARAM lParam)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(lParam) & 0xFFFF);
}

uint32_t HighWord(LPARAM lParam)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(lParam) >> 16) & 0xFFFF);
}
} // namespace

// The process manager has to exist before the debug menus, which are built with it. The scene
// element is created here but joins the screen elements only in LoadGame, so a view without a
// loaded world draws just its menus. Without a renderer there is no window handle and no GUI;
// without a device there is no GUI either.
HumanView::HumanView(std::shared_ptr<IRenderer> viewRenderer, IEngineLogic* gameLogic,
                     const ApplicationOptions& options)
    : renderer(std::move(viewRenderer))
    , logic(gameLogic)
    , processManager(std::make_shared<ProcessManager>())
    , debugUI(options.debugUI)
{
    if (debugUI)
        CreateDebugMenus();
    SubscribeHandlers();
    scene = std::make_shared<ScreenElementScene>(renderer);
    // The scene pass draws what this view's camera sees.
    scene->SetCameraSource([this] { return GetCamera(); });
    if (renderer) {
        if (const std::shared_ptr<WindowSurface> window = renderer->GetWindow())
            windowHandle = window->GetHandle();
        if (const std::shared_ptr<Device> device = renderer->GetDevice(); device && windowHandle)
            gui = std::make_shared<GUI>(*device, windowHandle, renderer->GetRenderTarget());
        // Instanced groups upload their records through the renderer's device.
        scene->GetMeshManager().SetDevice(renderer->GetDevice());
        scene->GetSkinnedMeshManager().SetDevice(renderer->GetDevice());
    }
}

// Unsubscribing comes first, so that no event reaches a view that is partly torn down. The process
// manager is released after the menus that were built with it.
HumanView::~HumanView()
{
    if (subscribed) {
        if (IEventManager* events = IEventManager::Get()) {
            events->RemoveListener(MakeDelegate(this, &HumanView::NewSceneComponentDelegate),
                                   EvtData_New_Scene_Component::sk_EventType);
            events->RemoveListener(MakeDelegate(this, &HumanView::DestroySceneComponentDelegate),
                                   EvtData_Destroy_Scene_Component::sk_EventType);
        }
    }
    gui.reset();
    animMenu.reset();
    nodeMenu.reset();
    actorMenu.reset();
    screenElements.clear();
    scene.reset();
    processManager.reset();
}

void HumanView::SubscribeHandlers()
{
    IEventManager* events = IEventManager::Get();
    if (!events)
        return;
    events->AddListener(MakeDelegate(this, &HumanView::NewSceneComponentDelegate),
                        EvtData_New_Scene_Component::sk_EventType);
    events->AddListener(MakeDelegate(this, &HumanView::DestroySceneComponentDelegate),
                        EvtData_Destroy_Scene_Component::sk_EventType);
    // Stays false without an event manager, and the destructor then has nothing to remove.
    subscribed = true;
}

// The actor and AnimMenuUI menus share one WorldEdits object, which SaveWorld later reads; the
// node menu is not given it. This runs from the constructor, so the virtual PushElement called
// here is this class's own, even when a derived view overrides it.
void HumanView::CreateDebugMenus()
{
    worldEdits = std::make_shared<WorldEdits>();
    actorMenu = std::make_shared<ActorMenuUI>(processManager);
    actorMenu->SetEdits(worldEdits);
    PushElement(actorMenu);
    nodeMenu = std::make_shared<NodeMenuUI>(processManager);
    PushElement(nodeMenu);
    animMenu = std::make_shared<AnimMenuUI>(processManager);
    animMenu->SetEdits(worldEdits);
    PushElement(animMenu);
    screenshot = std::make_unique<ScreenshotCapture>("screenshots");
}

const std::string& HumanView::GetViewName()
{
    static const std::string name = "Level";
    return name;
}

void HumanView::OnAttach(int32_t id, ActorId actorId)
{
    viewId = id;
    // Id 0 stands for a view without an actor. The actor is held weakly, so the view does not keep
    // it alive.
    if (actorId != 0 && logic)
        actor = logic->GetActor(actorId);
}

// Stops at the first failure, which is a negative HRESULT, and leaves the remaining elements
// unrestored. An empty list gives 0.
HRESULT HumanView::OnRestore()
{
    HRESULT result = 0;
    for (const auto& element : screenElements) {
        result = element->OnRestore();
        if (result < 0)
            return result;
    }
    return result;
}

HRESULT HumanView::OnLostDevice()
{
    for (const auto& element : screenElements) {
        const HRESULT result = element->OnLostDevice();
        if (result < 0)
            return result;
    }
    return 0;
}

// Runs whether or not the tick is drawn, and invisible elements are updated too. Processes advance
// first, so the elements see their results in the same tick.
void HumanView::OnUpdate(const GameTimerDelta& timing)
{
    processManager->UpdateProcesses(timing);
    for (const auto& element : screenElements)
        element->OnUpdate(timing);
    if (controller)
        controller->OnUpdate(timing);
}

void HumanView::OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList)
{
    currentTick = timing.totalTime;
    // A tick earlier than the last draw means the clock was reset: draw from there on.
    const bool clockWentBack = currentTick < lastDraw;
    // With lastDraw at 1,000,000, a tick at 1,010,000 is 10,000 later and is skipped, while one at
    // 1,017,000 is drawn. A tick equal to lastDraw is not drawn even at full speed; since lastDraw
    // starts at 0, neither is tick 0.
    const bool due = runFullSpeed || clockWentBack || currentTick - lastDraw > kMinimumDrawInterval;
    if (currentTick == lastDraw || !renderEnabled || !due)
        return;

    if (!renderer)
        return;
    // The frame a screenshot copied has run by the time the next one is drawn.
    if (screenshot && screenshot->IsPending()) {
        if (const std::shared_ptr<Device> device = renderer->GetDevice())
            screenshot->Finish(*device);
    }
    if (gui) {
        // ImGui works on whichever context is current, so this view's context is selected first.
        // The platform backend then feeds in window size and input before the new frame starts. A
        // frame opened here must be closed again on each path out, by EndFrame below or by the
        // GUI's rendering.
        gui->MakeCurrent();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
    }
    if (!renderer->PreRender(commandList)) {
        // Nothing is drawn: close the frame the menus never saw.
        if (gui)
            ImGui::EndFrame();
        // lastDraw is left unchanged, so the next tick may try again without waiting for the
        // interval.
        return;
    }

    // Ascending order puts higher elements on top. Sorting again for each drawn frame picks up new
    // elements and changed z-orders, and OnMsgProc relies on the order left here.
    screenElements.sort(
        [](const std::shared_ptr<IScreenElement>& a, const std::shared_ptr<IScreenElement>& b) { return *a < *b; });
    for (const auto& element : screenElements) {
        if (element->IsVisible())
            element->OnRender(timing, commandList);
    }
    RenderText();
    // Comes after the elements because the menus among them submit their widgets in OnRender; the
    // GUI then draws these over the scene.
    if (gui)
        gui->Render(commandList, renderer->GetRenderTarget());
    // Recorded after the GUI, so that the picture includes the menus. Without a command list there
    // is nothing to record the copy into.
    if (screenshot && screenshot->IsRequested() && commandList) {
        if (const std::shared_ptr<Texture> frame = renderer->GetRenderTarget().GetTexture(AttachmentPoint::Color0))
            screenshot->Record(*commandList, *frame);
    }

    lastDraw = currentTick;
    renderer->PostRender();
}

// Returns 1 only when a visible element claims the message. Messages passed on to the handlers
// still return 0.
int32_t HumanView::OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (auto element = screenElements.rbegin(); element != screenElements.rend(); ++element) {
        if ((*element)->IsVisible() && (*element)->OnMsgProc(window, message, wParam, lParam))
            return 1;
    }

    const uint32_t x = LowWord(lParam);
    const uint32_t y = HighWord(lParam);
    const auto key = static_cast<uint8_t>(wParam & 0xFF);
    const bool anyPointerHandler = std::any_of(pointerHandlers.begin(), pointerHandlers.end(),
                                               [](const auto& handler) { return handler != nullptr; });

    switch (message) {
    case WM_KEYDOWN:
        // Escape asks the message loop to quit but is not swallowed: the key still goes on to the
        // handlers below.
        if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        // A tuning key ends here, so Ctrl+S does not also reach the keyboard handlers as a plain
        // S.
        if (debugUI && OnTuningKey(wParam))
            break;
        for (const auto& handler : keyboardHandlers)
            if (handler)
                handler->OnKeyDown(key);
        break;
    case WM_KEYUP:
        for (const auto& handler : keyboardHandlers)
            if (handler)
                handler->OnKeyUp(key);
        break;
    case WM_MOUSEMOVE:
        for (const auto& handler : pointerHandlers)
            if (handler)
                handler->OnPointerMove(x, y, 1);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (anyPointerHandler) {
            // Capturing the mouse lets the button's release arrive even when the pointer has left
            // the window by then. It is done only when a handler exists to receive the events.
            SetCapture(window);
            const std::string button = message == WM_LBUTTONDOWN ? "PointerLeft" : "PointerRight";
            for (const auto& handler : pointerHandlers)
                if (handler)
                    handler->OnPointerButtonDown(x, y, 1, button);
        }
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (anyPointerHandler) {
            ReleaseCapture();
            const std::string button = message == WM_LBUTTONUP ? "PointerLeft" : "PointerRight";
            for (const auto& handler : pointerHandlers)
                if (handler)
                    handler->OnPointerButtonUp(x, y, 1, button);
        }
        break;
    default:
        break;
    }
    return 0;
}

bool HumanView::OnTuningKey(WPARAM key)
{
    if (key == VK_F12) {
        RequestScreenshot();
        return true;
    }
    // The high bit of GetKeyState tells that Ctrl is held. Letter keys use their upper-case
    // character as key code, so Shift and Caps Lock make no difference.
    if (key == 'S' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        SaveWorld();
        return true;
    }
    return false;
}

void HumanView::RequestScreenshot()
{
    if (screenshot)
        screenshot->Request();
}

bool HumanView::SaveWorld()
{
    // Gives null both for a missing logic and for one of another type; saving needs the concrete
    // class.
    auto* gameLogic = dynamic_cast<BaseEngineLogic*>(logic);
    if (!worldEdits || !gameLogic)
        return false;
    // A value being typed is not in the live objects yet: saving now would lose it silently.
    if (gui)
        gui->MakeCurrent();
    // The check reads the current ImGui context, which is why this view's GUI was made current
    // just before.
    if (TextFieldBeingEdited()) {
        std::cout << "Nothing saved: a menu field is being edited. Press Enter (or click elsewhere) to apply the "
                     "value, then save again."
                  << std::endl;
        return false;
    }
    const SaveOutcome outcome = SaveWorldEdits(*gameLogic, renderer.get(), scene.get(), *worldEdits);
    (outcome.saved ? std::cout : std::cerr) << outcome.message << std::endl;
    // The edits are dropped only after a successful save, so a failed one can be tried again.
    if (outcome.saved)
        worldEdits->Clear(worldEdits->generation);
    return outcome.saved;
}

void HumanView::PushElement(std::shared_ptr<IScreenElement> element)
{
    // The sort is stable, so among elements of equal z-order the one pushed last stays in front:
    // it is drawn first, beneath the others, and is offered input last.
    screenElements.push_front(std::move(element));
}

// Taking the pointer by value keeps the element alive during the removal, even when the list held
// the last other reference.
void HumanView::RemoveElement(std::shared_ptr<IScreenElement> element)
{
    screenElements.remove(element);
}

// Null gives up control: both handler lists are emptied, while the actor the view was attached to
// stays as it is.
void HumanView::SetControlledActor(std::shared_ptr<Actor> controlled)
{
    controlledActor = controlled;
    keyboardHandlers.clear();
    pointerHandlers.clear();
    if (!controlled)
        return;
    // No controller type exists yet: the slot is installed empty and skipped by input and update.
    controller.reset();
    // One controller serves both keyboard and pointer input. While the slot is empty, OnMsgProc
    // finds no pointer handler and does not capture the mouse.
    keyboardHandlers.push_back(controller);
    pointerHandlers.push_back(controller);
    actor = controlled;
}

std::shared_ptr<BasicCameraNode> HumanView::GetCamera()
{
    return camera.lock();
}

std::shared_ptr<Scene> HumanView::GetScene()
{
    return scene;
}

// The actor must already exist, so a world's actors have to be created before LoadGame reads its
// Camera setting; otherwise the previous camera stays. The camera node is held weakly and may
// vanish with its actor.
void HumanView::SetCameraActor(const std::string& actorName)
{
    if (!logic)
        return;
    const std::shared_ptr<Actor> named = logic->GetActorByName(actorName).lock();
    if (!named)
        return;
    if (const auto cameraComponent = named->GetComponent<CameraComponent>().lock())
        camera = cameraComponent->GetCameraNode();
}

// Settings that the world does not mention keep their present values, and unknown elements are
// ignored. The result is true even for a world without a Scene element.
bool HumanView::LoadGame(pugi::xml_node world)
{
    for (pugi::xml_node setting : world.child("Scene").children()) {
        if (setting.type() != pugi::node_element)
            continue;
        const std::string name = setting.name();
        if (name == "Camera") {
            SetCameraActor(setting.child("SelectName").text().get());
        } else if (name == "BackgroundColor") {
            const float r = ReadColorChannel(setting, "r");
            const float g = ReadColorChannel(setting, "g");
            const float b = ReadColorChannel(setting, "b");
            if (renderer)
                renderer->SetBackgroundColor(r, g, b, 1.0f);
        } else if (name == "Fog") {
            // pugixml returns an empty node for a missing child, and reading from that gives the
            // defaults: white when FogColor is absent, 0 for a missing range or start.
            const pugi::xml_node color = setting.child("FogColor");
            scene->SetFogColor(DirectX::XMFLOAT4(ReadColorChannel(color, "r"), ReadColorChannel(color, "g"),
                                                 ReadColorChannel(color, "b"), 1.0f));
            scene->SetFogRange(setting.child("FogRange").text().as_float(0.0f));
            scene->SetFogStart(setting.child("FogStart").text().as_float(0.0f));
        }
    }

    // A world built again (live reload) keeps the one scene element.
    if (std::find(screenElements.begin(), screenElements.end(), scene) == screenElements.end())
        PushElement(scene);
    // Input handlers do not carry over to the newly loaded world; SetControlledActor has to be
    // called again to install them.
    keyboardHandlers.clear();
    pointerHandlers.clear();
    scene->OnRestore();
    return true;
}

void HumanView::NewSceneComponentDelegate(IEventDataPtr event)
{
    // The cast relies on the subscription, which ties this handler to that one event type. The
    // event holds its node weakly, so a node already gone is skipped.
    const auto& announced = static_cast<const EvtData_New_Scene_Component&>(*event);
    if (std::shared_ptr<SceneNode> node = announced.node.lock())
        scene->AddChild(std::move(node));
}

void HumanView::DestroySceneComponentDelegate(IEventDataPtr event)
{
    const auto& destroyed = static_cast<const EvtData_Destroy_Scene_Component&>(*event);
    // This local reference keeps the node alive while it is unregistered and taken from its
    // parent, which may hold the last other reference.
    std::shared_ptr<SceneNode> node = destroyed.node.lock();
    if (!node)
        return;
    scene->UnregisterNode(node);
    // The actor is gone: take its node out of the graph so that it is no longer drawn.
    node->SetParent(nullptr);
}

// Gives the logic a set of functions that work on IEngineView, so it can handle human views
// without naming their class. For a view of another type, loadGame returns false and the two
// setters do nothing.
HumanViewAccess MakeHumanViewAccess()
{
    HumanViewAccess access;
    access.create = [](BaseEngineLogic& logic) -> std::shared_ptr<IEngineView> {
        // The engine must have its renderer before a view is created, which Initialize ensures by
        // creating the logic afterwards. A view built earlier would get a null renderer and draw
        // nothing.
        const std::shared_ptr<Engine> engine = Engine::Get();
        const Application* application = Application::Get();
        const ApplicationOptions& options = application ? application->GetOptions() : engine->GetOptions();
        // The view keeps a plain pointer to the logic, so the logic has to outlive it.
        return std::make_shared<HumanView>(engine->GetRenderer(), &logic, options);
    };
    access.loadGame = [](IEngineView& view, pugi::xml_node world) {
        auto* human = dynamic_cast<HumanView*>(&view);
        return human && human->LoadGame(world);
    };
    access.setSceneVisible = [](IEngineView& view, bool visible) {
        if (auto* human = dynamic_cast<HumanView*>(&view); human && human->GetSceneElement())
            human->GetSceneElement()->SetVisible(visible);
    };
    access.setRenderEnabled = [](IEngineView& view, bool enabled) {
        if (auto* human = dynamic_cast<HumanView*>(&view))
            human->SetRenderEnabled(enabled);
    };
    return access;
}
