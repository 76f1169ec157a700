/*
 * Drives an Engine through start-up, ticks, rendering and shutdown with its renderer, logic and
 * music output replaced by recorders. TestEngine supplies these through the engine's creation
 * hooks, and they write into one shared log, so a test can compare the order of calls across
 * objects. Ticks reach the engine as events through the fixture's EventManager, while Render is
 * called directly. The windows are real, and one test also uses a real Direct3D 12 device with the
 * real game logic.
 */
#include "logic/Engine.h"

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "events/EventManager.h"
#include "events/Events.h"
#include "actors/ActorFactory.h"
#include "d3d12/AdapterReader.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "logic/BaseEngineLogic.h"
#include "logic/IEngineView.h"
#include "logic/IEngineLogic.h"
#include "render/IRenderer.h"

#include <gtest/gtest.h>

#include <dxgi1_6.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
using Log = std::vector<std::string>;

// The total time of a tick event is in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;

// ---------------------------------------------------------------------------
// Doubles of the renderer and the logic

class RecordingRenderer final : public IRenderer {
public:
    // The log is kept by reference, so that entries of the renderer, the logic and the engine end
    // up in one sequence. The device may be null, and in most tests it is.
    RecordingRenderer(Log& log, bool initializeResult, std::shared_ptr<Device> device)
        : log(log)
        , initializeResult(initializeResult)
        , device(std::move(device))
    {}

    bool Initialize(std::shared_ptr<WindowSurface> surface) override
    {
        log.push_back("renderer initialize");
        // Keeps the surface the engine made, even when a failure is to be reported, because
        // GetWindow is how the tests get at the window.
        window = std::move(surface);
        return initializeResult;
    }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void SetBackgroundColor(float, float, float, float) override {}
    std::array<float, 4> GetBackgroundColor() const override { return {}; }
    HRESULT OnRestore() override
    {
        log.push_back("renderer restore");
        return S_OK;
    }
    void Shutdown() override {}
    bool PreRender(const std::shared_ptr<CommandList>&) override { return true; }
    bool Present() override
    {
        log.push_back("present");
        return true;
    }
    bool PostRender() override { return true; }
    std::shared_ptr<WindowSurface> GetWindow() const override { return window; }
    // There is no target to refer to, so a call throws and fails the test that caused it.
    RenderTarget& GetRenderTarget() override { throw std::logic_error("no render target"); }
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    std::shared_ptr<Device> GetDevice() const override { return device; }

private:
    Log& log;
    bool initializeResult;
    std::shared_ptr<Device> device;
    std::shared_ptr<WindowSurface> window;
};

class RecordingLogic final : public IEngineLogic {
public:
    explicit RecordingLogic(Log& log)
        : log(log)
    {}

    void OnUpdate(const GameTimerDelta& timing) override
    {
        // The total time is part of the entry, so a test can tell which tick caused the update.
        log.push_back("logic update " + std::to_string(timing.totalTime));
    }

    std::weak_ptr<Actor> GetActor(ActorId) override { return {}; }
    std::shared_ptr<Actor> CreateActor(const std::string&, pugi::xml_node, const DirectX::XMFLOAT4X4*, ActorId) override
    {
        return nullptr;
    }
    std::shared_ptr<Actor> CreateActor(const std::string&, pugi::xml_node, DirectX::XMMATRIX, ActorId) override
    {
        return nullptr;
    }
    void DestroyActor(ActorId) override {}
    bool LoadGame(const std::string&) override { return true; }
    void ChangeState(LogicState) override {}
    void MoveActor(ActorId, const DirectX::XMFLOAT4X4&) override {}
    void MoveActor(ActorId, DirectX::XMMATRIX) override {}
    std::shared_ptr<IParticleWorld> GetParticleWorld() override { return nullptr; }
    void AddView(std::shared_ptr<IEngineView>, ActorId) override {}
    void RemoveView(std::shared_ptr<IEngineView>) override {}
    std::weak_ptr<Actor> GetActorByName(const std::string&) override { return {}; }
    const std::unordered_set<ActorId>& GetActorsWithComponent(ComponentId) override { return noActors; }
    bool HasComponentType(ComponentId) override { return false; }
    void ModifyActor(ActorId, pugi::xml_node) override {}
    bool LoadGame(const std::string&, std::shared_ptr<IEngineView>) override { return true; }
    std::unique_ptr<ActorFactory> CreateActorFactory() override { return nullptr; }
    bool LoadGameDelegate(pugi::xml_node) override { return true; }
    void RegisterEventTypes() override {}

private:
    Log& log;
    // GetActorsWithComponent returns a reference, so the empty set has to live as long as the
    // logic.
    std::unordered_set<ActorId> noActors;
};

// The engine with its renderer, logic and music device replaced by recorders.
class TestEngine final : public Engine {
public:
    Log log;
    // Commands in the order they were sent; an empty list means that no sound was ever requested.
    std::vector<std::wstring> musicCommands;
    // This switch and the members after it are read during Initialize, so a test has to set them
    // beforehand.
    bool rendererSucceeds = true;
    bool createsLogic = true;
    std::shared_ptr<IEngineLogic> logicToCreate; // a recording logic when none is given
    std::shared_ptr<Device> device;

    std::shared_ptr<IEngineLogic> CreateLogic() override
    {
        log.push_back("create logic");
        // A null logic is the way to make Initialize fail after the renderer has already
        // succeeded.
        if (!createsLogic)
            return nullptr;
        return logicToCreate ? logicToCreate : std::make_shared<RecordingLogic>(log);
    }

protected:
    std::shared_ptr<IRenderer> CreateRenderer() override
    {
        return std::make_shared<RecordingRenderer>(log, rendererSucceeds, device);
    }
    // Stores the command and plays nothing, so the tests need neither a sound device nor the music
    // file.
    void SendMusicCommand(const std::wstring& command) override { musicCommands.push_back(command); }
};

class EngineTest : public ::testing::Test {
protected:
    // Declared before the engine, so that the fixture's engine pointer is released first, while
    // the event manager still exists.
    EventManager eventManager{"Engine test", true};
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();

    WindowSurfaceConfig Config() const { return MakeMainWindowConfig(HINSTANCE{}, ApplicationOptions{}); }

    // Null until Initialize has given the renderer a window, so it can be called at any time.
    HWND WindowHandle() const
    {
        const auto renderer = engine->GetRenderer();
        return renderer && renderer->GetWindow() ? renderer->GetWindow()->GetHandle() : HWND{};
    }

    void Tick(int64_t totalTime)
    {
        // TriggerEvent delivers at once, so the effects of a tick can be checked right after the
        // call. The step is fixed at 16 ms because these tests depend only on the total time.
        eventManager.TriggerEvent(std::make_shared<EvtData_Update_Tick>(16'000'000, totalTime));
    }
};

// Fixes the start-up order. The renderer comes up and is restored before the logic is created, and
// the music starts only when both exist.
TEST_F(EngineTest, InitializeBuildsWindowRendererAndLogicThenStartsMusic)
{
    ASSERT_TRUE(engine->Initialize(Config()));

    EXPECT_EQ(engine->log, (Log{"renderer initialize", "renderer restore", "create logic"}));
    // The play command names the file by the same path as the open command, and so does the close
    // command at shutdown; the three have to agree.
    EXPECT_EQ(engine->musicCommands, (std::vector<std::wstring>{
                                         L"open data/sound/349_604_2.8.0.3.mp3 type mpegvideo",
                                         L"play data/sound/349_604_2.8.0.3.mp3",
                                     }));

    // The window stays hidden until the application shows it; its client area is the options' size.
    const HWND window = WindowHandle();
    ASSERT_TRUE(WindowRegistry::Contains(window));
    EXPECT_FALSE(IsWindowVisible(window));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    // Measured on the client area, which excludes frame and title bar, so the default options have
    // to give exactly 800 by 600 for drawing.
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);

    // Shutdown closes the music device and drops the logic.
    engine->Shutdown();
    EXPECT_EQ(engine->musicCommands.back(), L"close data/sound/349_604_2.8.0.3.mp3");
    EXPECT_EQ(engine->GetLogic(), nullptr);
}

// Breaks one step of Initialize at a time. A failure at either must return false and leave the
// music untouched.
TEST_F(EngineTest, InitializeFailsWithoutRendererOrLogicAndPlaysNothing)
{
    // The failure messages go to the error stream only; a dialog would wait for a click.
    setenv("WIN32_NO_MESSAGE_BOX", "1", 1);
    struct FailureCase {
        const char* name;
        bool rendererSucceeds;
        bool createsLogic;
    };
    for (const FailureCase& failure :
         {FailureCase{"renderer fails", false, true}, FailureCase{"no logic", true, false}}) {
        SCOPED_TRACE(failure.name);
        // Each case needs an engine that has not been initialized yet, so the fixture's own is not
        // used.
        auto failing = std::make_shared<TestEngine>();
        failing->rendererSucceeds = failure.rendererSucceeds;
        failing->createsLogic = failure.createsLogic;
        EXPECT_FALSE(failing->Initialize(Config()));
        EXPECT_TRUE(failing->musicCommands.empty());
        // Shutdown must also work after a failed start. Nothing was opened, so no close command
        // may be sent.
        failing->Shutdown();
        EXPECT_TRUE(failing->musicCommands.empty());
    }
}

// The only test in this program that crosses 34 s: the end of the run happens once per process.
TEST_F(EngineTest, RunEndsOnceOnTheFirstTickPast34Seconds)
{
    // A tick before the logic exists changes nothing, not even the once-per-process end.
    auto uninitialised = std::make_shared<TestEngine>();
    // Registered directly because Initialize, which would also create the logic, is left out. The
    // tick therefore arrives at an engine without one.
    uninitialised->RegisterListeners();
    // 40 s is already past the limit. Had this tick used up the single end of the run, the window
    // below would still be registered at 34.5 s.
    Tick(40 * kSecond);
    EXPECT_TRUE(uninitialised->log.empty());
    // Released so that only the fixture's engine is left to react to the ticks below.
    uninitialised.reset();

    ASSERT_TRUE(engine->Initialize(Config()));
    const HWND window = WindowHandle();
    // Held by the test because the registry entry is about to go, and the same surface is needed
    // again to add it back.
    const std::shared_ptr<WindowSurface> surface = engine->GetRenderer()->GetWindow();

    struct TickCase {
        int64_t totalTime;
        bool stillRegistered;
    };
    const TickCase ticks[] = {
        {1 * kSecond, true},
        {34 * kSecond, true}, // exactly 34 s does not end the run
        {34 * kSecond + kSecond / 2, false},
    };
    // The comparison is strict: at 34 s the window stays registered, at 34.5 s it is removed.
    for (const TickCase& tick : ticks) {
        Tick(tick.totalTime);
        EXPECT_EQ(WindowRegistry::Contains(window), tick.stillRegistered) << "at " << tick.totalTime << " ns";
    }

    // Later ticks do not repeat the removal.
    WindowRegistry::Add(surface);
    Tick(40 * kSecond);
    EXPECT_TRUE(WindowRegistry::Contains(window));
}

// One tick both empties the event queue and updates the logic. The queue comes first, so the logic
// already sees the effects of events queued before the tick.
TEST_F(EngineTest, UpdateDeliversQueuedEventsBeforeTheLogicUpdate)
{
    ASSERT_TRUE(engine->Initialize(Config()));
    // Drops the entries made by Initialize, so the comparison covers the tick alone.
    engine->log.clear();

    struct Listener {
        Log& log;
        void OnEvent(IEventDataPtr) { log.push_back("queued event"); }
    } listener{engine->log};
    eventManager.AddListener(MakeDelegate(&listener, &Listener::OnEvent), EvtData_Environment_Loaded::sk_EventType);
    // Queued, not triggered: nothing reaches the listener until the tick below.
    eventManager.QueueEvent(std::make_shared<EvtData_Environment_Loaded>());

    Tick(2 * kSecond);
    EXPECT_EQ(engine->log, (Log{"queued event", "logic update 2000000000"}));
    // The listener is a local of this test and the delegate points to it, so it has to leave the
    // event manager, which lives longer. A newly made delegate with the same object and method
    // identifies the old one.
    eventManager.RemoveListener(MakeDelegate(&listener, &Listener::OnEvent), EvtData_Environment_Loaded::sk_EventType);
}

// Logs its name when drawn and keeps the command list it was given, so a test can compare both the
// order and the lists.
class RecordingView final : public IEngineView {
public:
    RecordingView(std::string name, Log& log, std::vector<std::shared_ptr<CommandList>>& lists)
        : name(std::move(name))
        , log(log)
        , lists(lists)
    {}
    HRESULT OnRestore() override { return S_OK; }
    HRESULT OnLostDevice() override { return S_OK; }
    void OnRender(const GameTimerDelta&, std::shared_ptr<CommandList> commandList) override
    {
        log.push_back(name + " render");
        // Keeping a reference also means the list stays alive until the test clears the vector.
        lists.push_back(std::move(commandList));
    }
    void OnUpdate(const GameTimerDelta&) override {}
    uint32_t GetType() override { return 1; }
    const std::string& GetViewName() override { return name; }
    int32_t GetId() override { return 0; }
    void OnAttach(int32_t, ActorId) override {}
    int32_t OnMsgProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

private:
    std::string name;
    Log& log;
    std::vector<std::shared_ptr<CommandList>>& lists;
};

// Creates a device on the adapter the engine's own selection picks. Null when the DXGI factory
// cannot be created; the caller checks for that.
std::shared_ptr<Device> CreateTestDevice()
{
    ComPtr<IDXGIFactory6> factory;
    if (FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory))))
        return nullptr;
    AdapterReader reader(factory);
    reader.ReadAdapters();
    return Device::Create(AdapterReader::ChooseAdapter(reader.GetAdapters()));
}

TEST_F(EngineTest, RenderGivesEveryViewTheFramesCommandListInOrderThenPresents)
{
    std::vector<std::shared_ptr<CommandList>> lists;
    // The real logic is used because Render needs views to go through, and RecordingLogic ignores
    // the ones it is given.
    auto gameLogic = std::make_shared<BaseEngineLogic>();
    gameLogic->AddView(std::make_shared<RecordingView>("first", engine->log, lists), 0);
    gameLogic->AddView(std::make_shared<RecordingView>("second", engine->log, lists), 0);
    engine->logicToCreate = gameLogic;
    // Has to be set before Initialize, since CreateRenderer passes it to the renderer at that
    // point.
    engine->device = CreateTestDevice();
    ASSERT_NE(engine->device, nullptr);
    ASSERT_TRUE(engine->Initialize(Config()));
    engine->log.clear();

    engine->Render();

    EXPECT_EQ(engine->log, (Log{"first render", "second render", "present"}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_NE(lists[0], nullptr);
    // The same pointer twice: the views of a frame record into one command list, one after the
    // other, and do not get one each.
    EXPECT_EQ(lists[0], lists[1]);
    // The test gives up its references first and then flushes the direct queue, so nothing here
    // still holds the frame's list when the engine shuts down.
    lists.clear();
    engine->device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).Flush();
    engine->Shutdown();
}

// Before Initialize there is neither a renderer nor a logic, and Render must return without doing
// anything.
TEST_F(EngineTest, RenderPresentsOncePerCallOnlyWithALogic)
{
    engine->Render();
    EXPECT_TRUE(engine->log.empty());

    ASSERT_TRUE(engine->Initialize(Config()));
    engine->log.clear();
    // This logic has no views and the device is null, yet each call still presents exactly once.
    engine->Render();
    engine->Render();
    EXPECT_EQ(engine->log, (Log{"present", "present"}));
}
} // namespace
