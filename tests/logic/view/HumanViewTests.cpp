// The human view: screen elements in z-order, the render gate, input, scene settings of the
// world file, and the scene nodes that components announce through queued events.

#include "actors/Actor.h"
#include "actors/ActorFactory.h"
#include "app/Application.h"
#include "events/EventManager.h"
#include "events/Events.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/HumanViewAccess.h"
#include "logic/ScreenElementScene.h"
#include "render/IRenderer.h"
#include "scene/LightManager.h"
#include "scene/LightNode.h"
#include "scene/MeshManager.h"
#include "scene/QualifierNode.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// A renderer that records the frame calls and keeps the background colour.
class RecordingRenderer final : public IRenderer {
public:
    bool Initialize(std::shared_ptr<WindowSurface>) override { return true; }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    // Only this float overload stores anything. A view that set its colour through the byte
    // overload would leave `background` unchanged, and the scene settings tests would fail.
    void SetBackgroundColor(float r, float g, float b, float a) override { background = {r, g, b, a}; }
    std::array<float, 4> GetBackgroundColor() const override { return background; }
    HRESULT OnRestore() override { return S_OK; }
    void Shutdown() override {}
    // The call is counted before the answer is given, so a refused frame still raises
    // `preRenders`. Tests can then tell "never started" from "started but not drawn", because only
    // a completed frame also raises `postRenders`.
    bool PreRender(const std::shared_ptr<CommandList>&) override
    {
        ++preRenders;
        return preRenderAnswer;
    }
    bool Present() override { return true; }
    bool PostRender() override
    {
        ++postRenders;
        return true;
    }
    std::shared_ptr<WindowSurface> GetWindow() const override { return nullptr; }
    // There is no target to return a reference to, so a test that reaches this call fails with an
    // exception instead of going on with a made-up object.
    RenderTarget& GetRenderTarget() override { throw std::logic_error("no render target"); }
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    std::shared_ptr<Device> GetDevice() const override { return nullptr; }

    // All zeros means that no colour has been set. The case without a Scene element depends on
    // this start value.
    std::array<float, 4> background{0, 0, 0, 0};
    bool preRenderAnswer = true;
    int preRenders = 0;
    int postRenders = 0;
};

// A screen element that logs what reaches it.
class RecordingElement : public IScreenElement {
public:
    // All elements of a test write to the same log, which makes the order between elements
    // visible. The log is held by reference and must outlive every call on the element. The
    // default -1 matches none of the window messages sent here, so such an element logs each
    // message and answers 0 to let it pass on.
    RecordingElement(std::string name, int32_t z, std::vector<std::string>& log, int32_t consumeMessage = -1)
        : name(std::move(name))
        , z(z)
        , log(log)
        , consumeMessage(consumeMessage)
    {}
    HRESULT OnRestore() override { return 0; }
    HRESULT OnLostDevice() override { return 0; }
    void OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>) override { log.push_back("render " + name); }
    void OnUpdate(const GameTimerDelta&) override { log.push_back("update " + name); }
    int32_t GetZOrder() const override { return z; }
    // The z-order stays as constructed, so a test cannot reorder elements through this call.
    void SetZOrder(int32_t) override {}
    bool IsVisible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int32_t OnMsgProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        log.push_back("message " + name);
        return static_cast<int32_t>(message) == consumeMessage ? 1 : 0;
    }

    std::string name;
    int32_t z;
    std::vector<std::string>& log;
    int32_t consumeMessage;
    bool visible = true;
};

// Empties the thread's message queue and tells whether WM_QUIT was in it. The loop goes on after a
// hit, so nothing is left for the next check, and `quit ||` keeps an earlier hit when later
// messages follow. Calling it twice in a row gives false the second time.
bool TakeQuitMessage()
{
    MSG message{};
    bool quit = false;
    while (PeekMessageW(&message, HWND{}, 0, 0, PM_REMOVE))
        quit = quit || message.message == WM_QUIT;
    return quit;
}

class HumanViewTest : public testing::Test {
protected:
    HumanViewTest()
    {
        options.debugUI = false;
        view = std::make_shared<HumanView>(renderer, nullptr, options);
        // A WM_QUIT left over from an earlier test on this thread would otherwise be counted for
        // this one.
        TakeQuitMessage();
    }

    // The delta is fixed at 1 because these tests depend on the total time alone, given in
    // nanoseconds.
    GameTimerDelta At(int64_t total) const { return GameTimerDelta{1, total}; }

    // Members are built in the order of declaration and destroyed in reverse, so the event manager
    // exists before the view and outlives it. The view is not handed the manager, yet the event
    // tests expect what is queued here to reach it.
    EventManager events{"View Event Mgr", true};
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    ApplicationOptions options;
    std::shared_ptr<HumanView> view;
    std::vector<std::string> log;
};

// Each push goes to the front, so pushing middle, top, bottom, hidden gives the list hidden,
// bottom, top, middle, and updates run in that order. Rendering then sorts the list itself by
// rising z, which is why `top` is at the back afterwards. Being hidden stops drawing and input but
// not updates.
TEST_F(HumanViewTest, ElementsArePushedToTheFrontAndDrawnInZOrder)
{
    auto top = std::make_shared<RecordingElement>("top", 3, log);
    auto middle = std::make_shared<RecordingElement>("middle", 2, log);
    auto bottom = std::make_shared<RecordingElement>("bottom", 1, log);
    auto hidden = std::make_shared<RecordingElement>("hidden", 0, log);
    hidden->SetVisible(false);
    for (const auto& element : {middle, top, bottom, hidden})
        view->PushElement(element);
    EXPECT_EQ(view->GetScreenElements().front(), hidden);

    view->OnUpdate(At(0));
    EXPECT_EQ(log, (std::vector<std::string>{"update hidden", "update bottom", "update top", "update middle"}));
    log.clear();

    // The time must not be zero, since the render gate draws nothing at time zero and the log
    // would stay empty.
    view->OnRender(At(1'000'000), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"render bottom", "render middle", "render top"}));
    EXPECT_EQ(view->GetScreenElements().back(), top);

    // Input goes from the top of the drawing order down.
    log.clear();
    view->OnMsgProc(HWND{}, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"message top", "message middle", "message bottom"}));

    // Four elements were pushed, and the hidden one still counts. The view's own scene element is
    // not in the list here because no world has been loaded.
    view->RemoveElement(middle);
    EXPECT_EQ(view->GetScreenElements().size(), 3u);
}

// Each case feeds a series of frames to one view and checks which are drawn. The gate compares the
// time since the last drawn frame: after 1'000'000, a frame at 1'016'000 is exactly 16'000 ns
// later and is skipped, while 1'016'001 is drawn. Full speed drops that distance but still needs a
// different time. A clock that jumps back draws at once and becomes the new reference, so 10 ns
// later is too early. A frame refused by PreRender does not count as drawn, so the same time can
// succeed on the next try.
TEST_F(HumanViewTest, RenderGateDrawsOncePerDueTick)
{
    struct Frame {
        int64_t totalTime;
        bool enabled;
        bool preRenderAnswer;
        bool drawn;
    };
    struct Case {
        const char* what;
        bool fullSpeed;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"same tick twice", false, {{1'000'000, true, true, true}, {1'000'000, true, true, false}}},
        {"tick at time zero", false, {{0, true, true, false}}},
        {"rendering disabled", false, {{1'000'000, false, true, false}, {2'000'000, false, true, false}}},
        {"closer than 16 us",
         false,
         {{1'000'000, true, true, true}, {1'016'000, true, true, false}, {1'016'001, true, true, true}}},
        {"full speed",
         true,
         {{1'000'000, true, true, true}, {1'000'001, true, true, true}, {1'000'001, true, true, false}}},
        {"clock reset",
         false,
         {{5'000'000'000, true, true, true}, {1'000'000, true, true, true}, {1'000'010, true, true, false}}},
        {"renderer not ready", false, {{1'000'000, true, false, false}, {1'000'000, true, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The gate remembers the last drawn time, so every case needs its own view, and its own
        // renderer so that the counters start at zero.
        auto fresh = std::make_shared<RecordingRenderer>();
        HumanView gated(fresh, nullptr, options);
        gated.SetRunFullSpeed(c.fullSpeed);
        int expectedDraws = 0;
        for (const Frame& frame : c.frames) {
            gated.SetRenderEnabled(frame.enabled);
            fresh->preRenderAnswer = frame.preRenderAnswer;
            // The counters run on through the case, so each frame is judged by its difference from
            // the values before the call.
            const int before = fresh->postRenders;
            const int preBefore = fresh->preRenders;
            gated.OnRender(At(frame.totalTime), nullptr);
            EXPECT_EQ(fresh->postRenders - before, frame.drawn ? 1 : 0) << "at " << frame.totalTime;
            if (!frame.enabled) {
                EXPECT_EQ(fresh->preRenders, preBefore) << "no frame is started while disabled";
            }
            expectedDraws += frame.drawn ? 1 : 0;
        }
        EXPECT_EQ(fresh->postRenders, expectedDraws);
    }
}

// The elements see a message before the view handles Escape, and an element's nonzero answer both
// stops the quit and becomes the view's answer. When the view itself quits, it still answers 0, so
// the answer alone does not reveal the quit.
TEST_F(HumanViewTest, EscapeQuitsUnlessAnElementTookTheKey)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM key;
        int32_t consumedByElement;
        bool quits;
        int32_t answer;
    };
    // In the last row the element would only take WM_MOUSEMOVE. It answers 0 to the key press, and
    // the view goes on to quit.
    const Case cases[] = {
        {"escape", WM_KEYDOWN, VK_ESCAPE, -1, true, 0},
        {"another key", WM_KEYDOWN, 'A', -1, false, 0},
        {"escape released", WM_KEYUP, VK_ESCAPE, -1, false, 0},
        {"element takes the key", WM_KEYDOWN, VK_ESCAPE, WM_KEYDOWN, false, 1},
        {"element takes something else", WM_KEYDOWN, VK_ESCAPE, WM_MOUSEMOVE, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HumanView fresh(renderer, nullptr, options);
        fresh.PushElement(std::make_shared<RecordingElement>("menu", 1, log, c.consumedByElement));
        EXPECT_EQ(fresh.OnMsgProc(HWND{}, c.message, c.key, 0), c.answer);
        // This both checks the result and empties the queue, so a quit from one case cannot leak
        // into the next.
        EXPECT_EQ(TakeQuitMessage(), c.quits);
    }
}

// The test sets a controlled actor but installs no controller itself. Key, mouse move and button
// messages must then pass through with answer 0, and an update must also work in that state.
TEST_F(HumanViewTest, EmptyControllerEntriesAreSkipped)
{
    auto actor = std::make_shared<Actor>(1);
    view->SetControlledActor(actor);
    EXPECT_EQ(view->GetControlledActor(), actor);
    const UINT messages[] = {WM_KEYDOWN,   WM_KEYUP,       WM_MOUSEMOVE, WM_LBUTTONDOWN,
                             WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    // For the mouse messages the last argument packs the position, x = 0x10 = 16 in the low word
    // and y = 0x20 = 32 in the high word. The same values are sent with the key messages for
    // simplicity.
    for (UINT message : messages)
        EXPECT_EQ(view->OnMsgProc(HWND{}, message, 'W', 0x00200010), 0);
    view->OnUpdate(At(1));
    actor->Destroy();
}

// The background goes to the renderer while the fog goes to the scene element, so both are checked
// after each load. Alpha is not read from the file and comes out as 1 whenever a colour is set.
TEST_F(HumanViewTest, LoadGameReadsTheSceneSettings)
{
    struct Case {
        const char* what;
        const char* scene;
        std::array<float, 4> background;
        DirectX::XMFLOAT4 fogColor;
        float fogStart;
        float fogRange;
    };
    // A missing or malformed colour attribute gives 1, and '0.5x' counts as malformed as a whole.
    // Element text is more lenient: '12.5m' gives 12.5 and 'far' gives 0. A missing FogStart or
    // FogRange inside Fog gives 0, but without any Fog element the scene keeps start 1 and range
    // 100. A repeated BackgroundColor replaces the whole colour, so r='0' followed by g='0' ends
    // as {1, 0, 1, 1}, not {0, 0, 1, 1}.
    const Case cases[] = {
        {"everything given",
         "<Scene><BackgroundColor r='0.1' g='0.2' b='0.3'/><Fog><FogColor r='0.4' g='0.5' b='0.6'/>"
         "<FogStart>20</FogStart><FogRange>80</FogRange></Fog></Scene>",
         {0.1f, 0.2f, 0.3f, 1},
         {0.4f, 0.5f, 0.6f, 1},
         20,
         80},
        {"missing attributes and elements",
         "<Scene><BackgroundColor r='0.2'/><Fog><FogColor/></Fog></Scene>",
         {0.2f, 1, 1, 1},
         {1, 1, 1, 1},
         0,
         0},
        {"no Fog element keeps the scene's fog",
         "<Scene><BackgroundColor/></Scene>",
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         1,
         100},
        {"no Scene element", "<Other/>", {0, 0, 0, 0}, {1, 1, 1, 1}, 1, 100},
        {"colour text that is not a number",
         "<Scene><BackgroundColor r='dark' g='0.5' b='0.5x'/><Fog><FogColor g=''/><FogRange>far</FogRange>"
         "<FogStart>12.5m</FogStart></Fog></Scene>",
         {1, 0.5f, 1, 1},
         {1, 1, 1, 1},
         12.5f,
         0},
        {"later settings win",
         "<Scene><BackgroundColor r='0'/><BackgroundColor g='0'/><Unknown/></Scene>",
         {1, 0, 1, 1},
         {1, 1, 1, 1},
         1,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A shared renderer would still hold the colour of the previous case, which would break
        // the case that expects an untouched background.
        auto fresh = std::make_shared<RecordingRenderer>();
        HumanView loaded(fresh, nullptr, options);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string((std::string("<World>") + c.scene + "</World>").c_str()));
        ASSERT_TRUE(loaded.LoadGame(document.child("World")));

        EXPECT_EQ(fresh->background, c.background);
        const auto& scene = *loaded.GetSceneElement();
        EXPECT_FLOAT_EQ(scene.GetFogColor().x, c.fogColor.x);
        EXPECT_FLOAT_EQ(scene.GetFogColor().y, c.fogColor.y);
        EXPECT_FLOAT_EQ(scene.GetFogColor().z, c.fogColor.z);
        EXPECT_FLOAT_EQ(scene.GetFogColor().w, c.fogColor.w);
        EXPECT_FLOAT_EQ(scene.GetFogStart(), c.fogStart);
        EXPECT_FLOAT_EQ(scene.GetFogRange(), c.fogRange);
        // Loading puts the scene element on the screen list exactly once. A camera is not part of
        // these settings, so there is none afterwards.
        ASSERT_EQ(loaded.GetScreenElements().size(), 1u);
        EXPECT_EQ(loaded.GetScreenElements().front(), loaded.GetSceneElement());
        EXPECT_FALSE(loaded.GetCamera());
    }
}

// The component's base node is announced, but the light is its child. The test therefore shows
// that registering and unregistering go through the whole subtree, not just the announced node.
TEST_F(HumanViewTest, AnnouncedNodesAreAttachedAndDestroyedOnesUnregisteredAndDetached)
{
    auto base = std::make_shared<SceneNode>("Lamp-LightComponent");
    base->AddChild(std::make_shared<LightNode>("LightNode", DirectX::XMMatrixIdentity(), LightProps{}));
    const auto light = std::dynamic_pointer_cast<LightNode>(base->GetChildren()[0]);
    // Holding the group node keeps it usable after the view is gone, whereas `lights` is a plain
    // reference into the view's scene and must not be used after `view.reset()`.
    const auto group0 = view->GetSceneElement()->GetRoot()->GetGroupNode(0);
    LightManager& lights = view->GetSceneElement()->GetLightManager();

    ASSERT_TRUE(events.QueueEvent(std::make_shared<EvtData_New_Scene_Component>(1, 2, base)));
    EXPECT_TRUE(group0->GetChildren().empty()) << "nothing happens before the queue is delivered";
    events.Update();
    EXPECT_EQ(group0->GetChildren(), SceneNode::Children{base});
    EXPECT_TRUE(lights.Contains(light));

    ASSERT_TRUE(events.QueueEvent(std::make_shared<EvtData_Destroy_Scene_Component>(1, 2, base)));
    events.Update();
    EXPECT_FALSE(lights.Contains(light));
    EXPECT_TRUE(group0->GetChildren().empty());
    // The test still owns `base`, so the node survives the destroy event and its cleared parent
    // can be checked.
    EXPECT_FALSE(base->GetParent());

    // Events whose node is already gone change nothing.
    std::weak_ptr<SceneNode> gone = std::make_shared<SceneNode>("gone");
    // The only owner of this node was a temporary that died with its statement, so the weak
    // pointer has already expired when the events are built.
    events.QueueEvent(std::make_shared<EvtData_New_Scene_Component>(1, 2, gone));
    events.QueueEvent(std::make_shared<EvtData_Destroy_Scene_Component>(1, 2, gone));
    events.Update();
    EXPECT_TRUE(group0->GetChildren().empty());

    // A destroyed view no longer listens.
    view.reset();
    // Without the view the event can still be queued and delivered, but nothing attaches the node,
    // so it stays without a parent.
    EXPECT_TRUE(events.QueueEvent(std::make_shared<EvtData_New_Scene_Component>(1, 2, base)));
    events.Update();
    EXPECT_FALSE(base->GetParent());
}

// An instanced node has its world matrix copied into a mesh manager record, so moving the node
// alone leaves the record stale until the modified event arrives.
TEST_F(HumanViewTest, SceneElementForwardsUpdatesAndFollowsMovedInstancedNodes)
{
    const std::shared_ptr<ScreenElementScene>& scene = view->GetSceneElement();
    auto rock = std::make_shared<MeshNode>("rock", DirectX::XMMatrixIdentity());
    rock->SetInstanced(true);
    ASSERT_TRUE(scene->AddChild(rock));
    ASSERT_EQ(scene->GetMeshManager().GetRecords("rock").size(), 1u);

    // The component moves its node and announces it at once.
    const DirectX::XMFLOAT4X4 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1);
    rock->SetTransform(&moved, nullptr);
    // The node's matrix keeps its translation in the last row, but the record stores the
    // transpose, so x = 4 is looked up at `_14` instead of `_41`.
    EXPECT_FLOAT_EQ(scene->GetMeshManager().GetRecords("rock")[0].world._14, 0.0f);
    // Triggering delivers the event within the call, so the record is checked without an
    // `events.Update()` as queued events would need.
    events.TriggerEvent(std::make_shared<EvtData_Modified_Scene_Component>(1, 2, rock));
    EXPECT_FLOAT_EQ(scene->GetMeshManager().GetRecords("rock")[0].world._14, 4.0f);

    rock->AddDirtyFlags(DirtyFlags_MeshChanged);
    // The view updates only what is on its screen list, and no world was loaded to put the scene
    // there.
    view->PushElement(scene);
    view->OnUpdate(At(1));
    EXPECT_EQ(rock->GetDirtyFlags(), 0u) << "the view's update reaches the scene's nodes";
}

// An engine whose renderer is chosen by the test.
class TestEngine : public Engine {
public:
    void UseRenderer(std::shared_ptr<IRenderer> newRenderer) { renderer = std::move(newRenderer); }
};

// Runs the whole path from the logic's first update to a loaded view, using the real main menu
// world but a recording renderer.
TEST(HumanViewAccessTest, TheLogicCreatesAHumanViewThatLoadsTheMainMenuScene)
{
    EventManager events("Access Event Mgr", true);
    auto engine = std::make_shared<TestEngine>();
    auto renderer = std::make_shared<RecordingRenderer>();
    engine->UseRenderer(renderer);
    // The logic is not given a renderer, so the engine must be global and already hold one before
    // the logic creates its view.
    Engine::SetGlobal(engine);
    {
        // This block destroys the logic and its views before the global engine is cleared below.
        BaseEngineLogic logic;
        logic.SetActorFactory(logic.CreateActorFactory());
        // A quit request during the update means that the load failed, and the test then reports
        // that cause directly.
        logic.SetQuitRequest([](int) { FAIL() << "main_menu.xml did not load"; });
        logic.OnUpdate(GameTimerDelta{16'000'000, 16'000'000});

        ASSERT_EQ(logic.GetViews().size(), 1u);
        auto view = std::dynamic_pointer_cast<HumanView>(logic.GetViews()[0]);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetId(), 0);
        EXPECT_EQ(view->GetViewName(), "Level");
        // The values of the main menu world in the run directory.
        EXPECT_EQ(renderer->background, (std::array<float, 4>{0.62f, 0.72f, 0.85f, 1.0f}));
        EXPECT_FLOAT_EQ(view->GetSceneElement()->GetFogStart(), 10.0f);
        EXPECT_FLOAT_EQ(view->GetSceneElement()->GetFogRange(), 30.0f);
        EXPECT_EQ(view->GetScreenElements().front(), view->GetSceneElement());
        EXPECT_TRUE(logic.GetActorByName("MainCamera").lock());
    }
    Engine::SetGlobal(nullptr);
}

} // namespace
