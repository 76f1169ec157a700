/*
 * Initialize brings the program up in a fixed order (processor check, listeners, window, renderer,
 * game logic, music) and stops at the first required step that fails. After that, tick events
 * drive OnUpdate, which delivers queued events and then updates the logic, while Render is a
 * separate call that lets the views record into one command list, executes it and presents. Both
 * return at once while there is no logic, so they do nothing before it is created or after
 * Shutdown. The process-wide instance and the flag for the ended run are shared by all engines in
 * the process.
 */
#include "logic/Engine.h"

#include "actors/ActorFactory.h"
#include "app/Application.h"
#include "app/WindowSurface.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "events/Events.h"
#include "events/IEventManager.h"
#include "logic/BaseEngineLogic.h"
#include "logic/IEngineLogic.h"
#include "logic/IEngineView.h"
#include "render/D3DRenderer12.h"
#include "render/IRenderer.h"

#include <DirectXMath.h>
#include <mmsystem.h>
#include <windows.h>

#include <utility>

namespace {
// Built on the first call, so its use does not depend on the order in which globals of other
// source files are initialised.
std::shared_ptr<Engine>& GlobalEngine()
{
    static std::shared_ptr<Engine> engine;
    return engine;
}

// The run ends once per process: the first tick past this many seconds of totalTime.
constexpr float kRunSeconds = 34.0f;
bool runEnded = false;

void ShowError(const wchar_t* text)
{
    MessageBoxW(HWND{}, text, L"Error", MB_OK | MB_ICONERROR);
}

// The application's clock; a tick's own times when no application exists.
const GameTimerDelta& CurrentTiming(const GameTimerDelta& fallback)
{
    if (Application* application = Application::Get())
        return application->GetTimer();
    return fallback;
}
} // namespace

const wchar_t* const Engine::kMusicPath = L"data/sound/349_604_2.8.0.3.mp3";

std::shared_ptr<Engine> Engine::Get()
{
    std::shared_ptr<Engine>& engine = GlobalEngine();
    if (!engine)
        engine = std::make_shared<Engine>();
    return engine;
}

void Engine::SetGlobal(std::shared_ptr<Engine> engine)
{
    // Swap first so that the old engine's teardown sees the new process-wide state.
    std::shared_ptr<Engine> previous = std::exchange(GlobalEngine(), std::move(engine));
    // After SetGlobal(nullptr), a call to Get during this teardown would build a new engine.
    previous.reset();
}

Engine::~Engine()
{
    // Removal has to name the same object and method that RegisterListeners subscribed.
    if (IEventManager* eventManager = IEventManager::Get())
        eventManager->RemoveListener(MakeDelegate(this, &Engine::OnUpdate), EvtData_Update_Tick::sk_EventType);
    // The logic goes before the renderer because its views may still use the renderer while they
    // are torn down.
    logic.reset();
    renderer.reset();
}

std::shared_ptr<IEngineLogic> Engine::CreateLogic()
{
    auto gameLogic = std::make_shared<BaseEngineLogic>();
    gameLogic->SetActorFactory(gameLogic->CreateActorFactory());
    // The world's files are watched for edits only while the debug menus are there to tune it.
    gameLogic->EnableLiveReload(options.debugUI);
    gameLogic->RegisterEventTypes();
    if (IEventManager* eventManager = IEventManager::Get()) {
        // The handlers are bound to a plain pointer, so the subscriptions do not keep the logic
        // alive.
        BaseEngineLogic* target = gameLogic.get();
        eventManager->AddListener(MakeDelegate(target, &BaseEngineLogic::RequestDestroyActorDelegate),
                                  EvtData_Request_Destroy_Actor::sk_EventType);
        eventManager->AddListener(MakeDelegate(target, &BaseEngineLogic::RequestNewActorDelegate),
                                  EvtData_Request_New_Actor::sk_EventType);
        eventManager->AddListener(MakeDelegate(target, &BaseEngineLogic::MoveActorDelegate),
                                  EvtData_Move_Actor::sk_EventType);
        eventManager->AddListener(MakeDelegate(target, &BaseEngineLogic::EnvironmentLoadedDelegate),
                                  EvtData_Environment_Loaded::sk_EventType);
    }
    return gameLogic;
}

void Engine::RegisterEventTypes() {}

void Engine::RegisterListeners()
{
    if (IEventManager* eventManager = IEventManager::Get())
        eventManager->AddListener(MakeDelegate(this, &Engine::OnUpdate), EvtData_Update_Tick::sk_EventType);
}

std::shared_ptr<IRenderer> Engine::CreateRenderer()
{
    return std::make_shared<D3DRenderer12>();
}

void Engine::SendMusicCommand(const std::wstring& command)
{
    mciSendStringW(command.c_str(), nullptr, 0, HWND{});
}

bool Engine::Initialize(const WindowSurfaceConfig& config)
{
    if (!DirectX::XMVerifyCPUSupport()) {
        ShowError(L"Failed to verify DirectX Math library support.");
        return false;
    }

    // Stored before CreateLogic runs, because that reads options.debugUI.
    options = config.options;
    RegisterEventTypes();
    RegisterListeners();

    // The window surface shows its own message when it cannot create the window.
    const std::shared_ptr<WindowSurface> window = CreateWindowSurface(config);
    if (!window)
        return false;

    renderer = CreateRenderer();
    if (!renderer || !renderer->Initialize(window)) {
        ShowError(L"Could not initialize the renderer.");
        return false;
    }
    renderer->OnRestore();

    logic = CreateLogic();
    if (!logic) {
        ShowError(L"Could not create the game logic.");
        return false;
    }

    // No alias is given on opening, so the play and close commands address the track by the same
    // path.
    SendMusicCommand(std::wstring(L"open ") + kMusicPath + L" type mpegvideo");
    SendMusicCommand(std::wstring(L"play ") + kMusicPath);
    musicOpened = true;
    return true;
}

void Engine::OnUpdate(IEventDataPtr event)
{
    if (!logic)
        return;

    const auto& tick = static_cast<const EvtData_Update_Tick&>(*event);
    // totalTime is in nanoseconds: 34,500,000,000 becomes 34.5 and ends the run, while exactly
    // 34.0 does not yet.
    const float seconds = static_cast<float>(tick.totalTime) / 1e9f;
    if (!runEnded && seconds > kRunSeconds) {
        // Without its registry entry the window gets only the default handling: paint
        // messages are validated, the queue empties and the main loop ends.
        if (renderer) {
            if (const std::shared_ptr<WindowSurface> window = renderer->GetWindow())
                WindowRegistry::RemoveHandle(window->GetHandle());
        }
        // Set even when there was no window to remove, so the attempt is made once.
        runEnded = true;
    }

    // Queued events go out first, so that the logic's update already sees their effects.
    if (IEventManager* eventManager = IEventManager::Get())
        eventManager->Update();
    logic->OnUpdate(CurrentTiming(tick));
}

void Engine::Render(const FrameObserver& beforePresent)
{
    if (!logic)
        return;

    // One command list of the direct queue carries the whole frame; a renderer without a
    // device (one that draws nothing) gives the views no list.
    CommandQueue* directQueue = nullptr;
    std::shared_ptr<CommandList> commandList;
    if (renderer) {
        if (const std::shared_ptr<Device> device = renderer->GetDevice()) {
            directQueue = &device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
            commandList = directQueue->GetCommandList();
        }
    }

    // A named local, because CurrentTiming may return a reference to its argument and a temporary
    // would be gone before the loop uses it.
    const GameTimerDelta noTick{};
    const GameTimerDelta& timing = CurrentTiming(noTick);
    // The loop runs over a copy of the list, so a view added or removed while drawing does not
    // disturb it.
    for (const std::shared_ptr<IEngineView>& view : GetViews())
        view->OnRender(timing, commandList);
    // A command list exists only when there is a renderer with a device, so the renderer needs no
    // check of its own here.
    if (beforePresent && commandList)
        beforePresent(*commandList, renderer->GetRenderTarget());

    // The list is executed before Present, so that the frame's drawing is submitted by the time it
    // is shown.
    if (directQueue)
        directQueue->ExecuteCommandList(commandList);
    if (renderer)
        renderer->Present();
}

void Engine::Shutdown()
{
    // The flag makes a second Shutdown, or one after a failed Initialize, skip the close command.
    if (musicOpened) {
        SendMusicCommand(std::wstring(L"close ") + kMusicPath);
        musicOpened = false;
    }
    logic.reset();
}

std::vector<std::shared_ptr<IEngineView>> Engine::GetViews() const
{
    // A logic of another type has no view list that can be reached here and gives an empty result.
    if (const auto gameLogic = std::dynamic_pointer_cast<BaseEngineLogic>(logic))
        return {gameLogic->GetViews().begin(), gameLogic->GetViews().end()};
    return {};
}
