// The three debug menus in real Dear ImGui frames, headless, against a live logic that loaded a
// small world: what they show, which actor they select, and what their edits write.
#include "ImGuiDriver.h"

#include "actors/Actor.h"
#include "actors/ActorFactory.h"
#include "actors/CameraComponent.h"
#include "actors/LightComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "actors/ActorAnimationPlayer.h"
#include "actors/IParticleWorld.h"
#include "actors/ParticleComponent.h"
#include "actors/TransformComponent.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/HumanViewAccess.h"
#include "render/IRenderer.h"
#include "scene/LightNode.h"
#include "scene/MeshNode.h"
#include "scene/QualifierNode.h"
#include "scene/Scene.h"
#include "scene/ShadowCameraNode.h"
#include "ui/ActorMenuUI.h"
#include "ui/AnimMenuUI.h"
#include "assets/Material.h"
#include "assets/Mesh.h"
#include "ui/NodeMenuUI.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <DirectXMath.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace DirectX;

namespace {

// Keeps the clear colour; draws nothing.
class ColourRenderer final : public IRenderer {
public:
    bool Initialize(std::shared_ptr<WindowSurface>) override { return true; }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    // The float overload is the one that records. The byte overload above drops its arguments, so
    // a colour sent through it would not show up in background.
    void SetBackgroundColor(float r, float g, float b, float a) override { background = {r, g, b, a}; }
    std::array<float, 4> GetBackgroundColor() const override { return background; }
    HRESULT OnRestore() override { return S_OK; }
    void Shutdown() override {}
    bool PreRender(const std::shared_ptr<CommandList>&) override { return true; }
    bool Present() override { return true; }
    bool PostRender() override { return true; }
    std::shared_ptr<WindowSurface> GetWindow() const override { return nullptr; }
    // A reference has no null to return, so asking for the render target throws, while the window
    // and device getters can answer with a null pointer.
    RenderTarget& GetRenderTarget() override { throw std::logic_error("no render target"); }
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    std::shared_ptr<Device> GetDevice() const override { return nullptr; }

    std::array<float, 4> background{0, 0, 0, 0};
};

// Leaves the particles alone when the logic is updated, so mass, damping and radius change through
// loading and menu edits, not through a simulation step of this world.
class QuietParticleWorld : public IParticleWorld {
public:
    void Update(const GameTimerDelta&) override {}
    void ResolveContacts() override {}
    void RemoveParticle(Particle&) override {}
};

// An engine made of the test's renderer and logic.
class MenuTestEngine : public Engine {
public:
    // Puts the test's objects straight into the members inherited from Engine. The parameters
    // carry other names so that they do not hide those members.
    MenuTestEngine(std::shared_ptr<IRenderer> testRenderer, std::shared_ptr<IEngineLogic> testLogic)
    {
        renderer = std::move(testRenderer);
        logic = std::move(testLogic);
    }
};

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Loads the small world afresh for each test and owns all that the menus work on. The constructor
// body runs after the members below are built, and the members are destroyed in reverse order
// after the destructor body, so their order of declaration matters. Derived fixtures add one menu
// and its draw function.
class MenuTest : public testing::Test {
protected:
    MenuTest()
    {
        folder = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "menu-test";
        std::filesystem::create_directories(folder);
        // The tests rely on these numbers: the 2 inside Acceleration comes back as the ship's
        // mass, and Position is the fourth row of its world matrix.
        WriteFile(folder / "ship.xml", R"(<Actor type="Ship" resource="ship">
  <TransformComponent><Position x="1" y="2" z="3"/></TransformComponent>
  <ParticleComponent><Acceleration x="0" y="0" z="0">2</Acceleration><Damping>0.5</Damping><Radius>0.25</Radius></ParticleComponent>
</Actor>)");
        WriteFile(folder / "rock.xml", R"(<Actor type="Rock" resource="rock">
  <TransformComponent><Position x="0" y="0" z="0"/></TransformComponent>
</Actor>)");
        // The three attenuation values differ, so a menu field wired to the wrong one is noticed.
        // They arrive in the light's attenuation as x = 0.5, y = 0.25 and z = 0.125. The single
        // ShadowMapSize supplies both the width and the height of the shadow map.
        WriteFile(folder / "lamp.xml", R"(<Actor type="Lamp" resource="lamp">
  <TransformComponent><Position x="0" y="5" z="0"/></TransformComponent>
  <LightComponent><Light type="SpotLight"><Strength r="0.5" g="0.25" b="1"/>
    <Attenuation const="0.5" linear="0.25" exp="0.125"/><Shape range="6" spot="2"/></Light></LightComponent>
  <ShadowCameraComponent><ShadowMapSize>1024</ShadowMapSize><DepthBias>50000</DepthBias></ShadowCameraComponent>
</Actor>)");
        // Fov is given in degrees, as the menu shows it, while the camera component returns
        // radians.
        WriteFile(folder / "eye.xml", R"(<Actor type="Eye" resource="eye">
  <TransformComponent><Position x="0" y="1" z="-5"/></TransformComponent>
  <CameraComponent><Fov>60</Fov><Near>0.5</Near><Far>200</Far></CameraComponent>
</Actor>)");
        // The raw string is closed and reopened around each path: a piece ends with the opening
        // quote of the resource attribute, and the next one begins with its closing quote.
        WriteFile(folder / "world.xml", R"(<World>
  <Actors>
    <Actor name="Ship" resource=")" + (folder / "ship.xml").string() +
                                            R"("/>
    <Actor name="Rock" resource=")" + (folder / "rock.xml").string() +
                                            R"("/>
    <Actor name="Lamp" resource=")" + (folder / "lamp.xml").string() +
                                            R"("/>
    <Actor name="Eye" resource=")" + (folder / "eye.xml").string() +
                                            R"("/>
  </Actors>
  <Scene>
    <BackgroundColor r="0.1" g="0.2" b="0.3"/>
    <Fog><FogColor r="0.5" g="0.6" b="0.7"/><FogStart>2</FogStart><FogRange>12</FogRange></Fog>
    <ActorAnimations TotalTimeSec="10">
      <ActorAnimation>
        <AnimationForActorName>Ship</AnimationForActorName>
        <RelativeKeyframe><TimePosSec>4</TimePosSec><Translation x="1" y="0" z="0"/></RelativeKeyframe>
      </ActorAnimation>
    </ActorAnimations>
  </Scene>
</World>)");

        // The factory, the particle world, the view access, the global engine and the view are all
        // in place before LoadGame runs at the end. The tests later read the loaded fog values
        // through the scene of this view.
        logic->SetActorFactory(logic->CreateActorFactory());
        logic->SetParticleWorld(std::make_shared<QuietParticleWorld>());
        logic->SetHumanViewAccess(MakeHumanViewAccess());
        Engine::SetGlobal(std::make_shared<MenuTestEngine>(renderer, logic));
        ApplicationOptions options;
        options.debugUI = false; // the test makes its own menus
        view = std::make_shared<HumanView>(renderer, logic.get(), options);
        logic->AddView(view, 0);
        // An EXPECT, because the ASSERT macros return from the enclosing function and do not
        // compile in a constructor. A failed load is reported here, yet the test body still runs.
        EXPECT_TRUE(logic->LoadGame((folder / "world.xml").string())) << logic->GetLastLoadError();
    }

    // The engine shares ownership of the renderer and the logic. Clearing the global one here
    // gives up that share before the fixture's own members are destroyed, so nothing is carried
    // into the next test.
    ~MenuTest() override { Engine::SetGlobal(nullptr); }

    // Null when the weak pointer no longer leads to an actor, which is why some tests assert the
    // result before using it.
    std::shared_ptr<Actor> ActorNamed(const std::string& name) { return logic->GetActorByName(name).lock(); }

    // A frame of the menu in a window large enough to show everything.
    std::function<void()> Draw(BaseUI& menu)
    {
        // The menu is captured by reference, so it must outlive the returned function. The
        // position and size apply to the next window begun, so they are set again on each frame.
        return [&menu] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 1000));
            menu.OnRender(GameTimerDelta{}, nullptr);
        };
    }

    // Declared first, so it is built before the logic and the view and destroyed after them.
    EventManager events{"Menu Event Mgr", true};
    std::filesystem::path folder;
    std::shared_ptr<ColourRenderer> renderer = std::make_shared<ColourRenderer>();
    std::shared_ptr<BaseEngineLogic> logic = std::make_shared<BaseEngineLogic>();
    // The view was given the logic as a raw pointer, which keeps nothing alive. Being declared
    // after logic, this reference is released first.
    std::shared_ptr<HumanView> view;
    ImGuiDriver gui{std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "menu-test-frame.txt"};
};

// --- Actor menu ---------------------------------------------------------------------------------

class ActorMenuTest : public MenuTest {
protected:
    ActorMenuTest()
    {
        gui.Frame(draw); // creates the window
        // SetOpen writes into the state stored by the window and silently does nothing if there is
        // no such window, so these calls have to follow the first frame.
        gui.SetOpen("Actor Menu", {"Fog"}, true);
        gui.SetOpen("Actor Menu", {"Actors"}, true);
    }

    // The path is hashed into a widget ID and nothing checks that such a widget exists: with a
    // misspelt label the text reaches no field and only the later expectations fail. One call
    // draws five frames: activate, select the old text, type, press Enter, and a last one whose
    // text is returned.
    std::string TypeInto(std::initializer_list<ImGuiDriver::IdPart> path, const std::string& text)
    {
        return gui.Type(ImGuiDriver::Id("Actor Menu", path), text, draw);
    }
    // Selects the way a user does, through the ID field. Some tests call menu.SelectActor directly
    // when they just need the values read again.
    std::string Select(int id) { return TypeInto({"ActID"}, std::to_string(id)); }

    // Must stay above draw, whose initializer captures this menu by reference.
    ActorMenuUI menu{nullptr};
    std::function<void()> draw = Draw(menu);
};

TEST_F(ActorMenuTest, ShowsTheFogAndSelectionWidgetsWithTheSceneValues)
{
    const std::string text = gui.Frame(draw);
    for (const char* label :
         {"Actor Menu", "Fog", "Background Color", "Fog Start At", "Fog Range To", "Fog Color", "Actors", "ActID"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;
    // Slider values in their "%.3f" format.
    EXPECT_NE(text.find("2.000"), std::string::npos) << text;
    // The slider shows the range itself: with a start of 2 and a range of 12 it reads 12, not the
    // far distance 14.
    EXPECT_NE(text.find("12.000"), std::string::npos) << text;
    // Nothing selected yet: no editors.
    EXPECT_EQ(text.find("Damping"), std::string::npos);
    // 0 is the ID the menu reports before a first selection.
    EXPECT_EQ(menu.GetActorId(), 0);
}

TEST_F(ActorMenuTest, TypingAnIdSelectsTheActorAndItsEditorsFollow)
{
    const std::shared_ptr<Actor> ship = ActorNamed("Ship");
    ASSERT_TRUE(ship);
    Select(static_cast<int>(ship->GetId()));
    EXPECT_EQ(menu.GetActorId(), static_cast<int32_t>(ship->GetId()));
    EXPECT_EQ(menu.GetActorName(), "Ship");
    EXPECT_TRUE(menu.HasTransform());
    EXPECT_TRUE(menu.HasParticle());
    // The particle stores the inverse of the mass, so the menu has to turn it round: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(menu.GetMass(), 2.0f);

    const std::string text = gui.Frame(draw);
    for (const char* label : {"Ship", "R1", "R2", "R3", "R4", "Rq", "Sc", "YPR", "Tr", "Damping", "Radius", "Mass"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;
    EXPECT_NE(text.find("0.500"), std::string::npos) << "damping in %.3f";
    EXPECT_NE(text.find("0.250"), std::string::npos) << "radius in %.3f";
}

TEST_F(ActorMenuTest, MissingActorHidesTheTransformAndKeepsTheRestWithoutWriting)
{
    const std::shared_ptr<Actor> ship = ActorNamed("Ship");
    Select(static_cast<int>(ship->GetId()));
    // No actor of this four-actor world is expected to have the ID 999. Ship is selected first so
    // that there is old content for the menu to keep.
    Select(999);
    EXPECT_FALSE(menu.HasTransform());
    EXPECT_EQ(menu.GetActorName(), "Ship");
    EXPECT_TRUE(menu.HasParticle()) << "the other sections keep their content";
    const std::string text = gui.Frame(draw);
    EXPECT_EQ(text.find("YPR"), std::string::npos);
    // The particle editors still show, but an edit reaches no actor.
    const Particle before = ship->GetComponent<ParticleComponent>().lock()->GetParticle();
    // The particle was copied into before, so the comparison would notice an edit that got
    // through: the ship's damping would be 0.9 instead of 0.5.
    TypeInto({"Damping"}, "0.9");
    EXPECT_FLOAT_EQ(ship->GetComponent<ParticleComponent>().lock()->GetParticle().damping, before.damping);
}

TEST_F(ActorMenuTest, TransformEditsReachTheLiveActorAndBumpItsVersion)
{
    const std::shared_ptr<Actor> ship = ActorNamed("Ship");
    const auto transform = ship->GetComponent<TransformComponent>().lock();
    Select(static_cast<int>(ship->GetId()));
    gui.Frame(draw);

    uint32_t version = transform->GetVersion();
    // The number after the label is the component, counted from 0, so this is y. The translation
    // sits in the fourth row of the matrix: m[3][1] goes from 2 to -4 while x, in m[3][0], keeps
    // its 1.
    TypeInto({"Tr", 1}, "-4");
    EXPECT_FLOAT_EQ(transform->GetWorld().m[3][1], -4.0f);
    EXPECT_FLOAT_EQ(transform->GetWorld().m[3][0], 1.0f);
    EXPECT_GT(transform->GetVersion(), version);

    version = transform->GetVersion();
    // Typed in degrees, stored as radians. The first component of the angles is the yaw, so 90
    // becomes pi / 2 in angles.x.
    TypeInto({"YPR", 0}, "90");
    EXPECT_GT(transform->GetVersion(), version);
    const XMFLOAT3 angles = transform->GetYawPitchRoll();
    EXPECT_NEAR(angles.x, XM_PIDIV2, 1e-4f) << "yaw 90 degrees";
    EXPECT_NEAR(angles.y, 0.0f, 1e-4f);
    EXPECT_NEAR(angles.z, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(transform->GetWorld().m[3][1], -4.0f) << "the translation stays";

    TypeInto({"Sc", 2}, "2");
    XMVECTOR s, r, t;
    // After the quarter turn the scale no longer lies on the diagonal of the matrix, so it has to
    // be split from the rotation before it can be compared. X is checked too, since editing z must
    // not scale the other axes.
    XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&transform->GetWorld()));
    EXPECT_NEAR(XMVectorGetZ(s), 2.0f, 1e-5f);
    EXPECT_NEAR(XMVectorGetX(s), 1.0f, 1e-5f);

    // A new selection reads the angles back in degrees.
    menu.SelectActor(static_cast<int32_t>(ship->GetId()));
    // The angle has gone from degrees to radians into a matrix and back, so the tolerance is wider
    // than for values that are stored directly.
    EXPECT_NEAR(menu.GetYawPitchRoll().x, 90.0f, 1e-3f);
}

TEST_F(ActorMenuTest, ParticleEditsAndMassZeroMakesTheParticleImmovable)
{
    const std::shared_ptr<Actor> ship = ActorNamed("Ship");
    // A reference to the live particle, not a copy: the expectations below see what the menu wrote
    // without fetching the component again.
    Particle& particle = ship->GetComponent<ParticleComponent>().lock()->GetParticle();
    Select(static_cast<int>(ship->GetId()));
    gui.Frame(draw);

    TypeInto({"Damping"}, "0.75");
    EXPECT_FLOAT_EQ(particle.damping, 0.75f);
    TypeInto({"Radius"}, "0.125");
    EXPECT_FLOAT_EQ(particle.radius, 0.125f);
    // A mass of 4 is stored as its inverse, 1 / 4 = 0.25.
    TypeInto({"Mass"}, "4");
    EXPECT_FLOAT_EQ(particle.inverseMass, 0.25f);
    // Dividing 1 by this mass would give infinity. Zero is therefore a case of its own and is
    // stored as an inverse mass of 0, which no force can move.
    TypeInto({"Mass"}, "0");
    EXPECT_EQ(particle.inverseMass, 0.0f) << "immovable, never infinite";
    menu.SelectActor(static_cast<int32_t>(ship->GetId()));
    // An inverse mass of 0 cannot be inverted either, so the menu reports the largest finite float
    // when it reads the particle again.
    EXPECT_EQ(menu.GetMass(), 3.4028235e38f);
}

TEST_F(ActorMenuTest, CameraLightAndShadowSectionsShowAndWriteTheLiveNodes)
{
    const std::shared_ptr<Actor> eye = ActorNamed("Eye");
    ASSERT_TRUE(eye);
    const auto camera = eye->GetComponent<CameraComponent>().lock();
    Select(static_cast<int>(eye->GetId()));
    EXPECT_TRUE(menu.HasCamera());
    EXPECT_FALSE(menu.HasLight());
    std::string text = gui.Frame(draw);
    for (const char* shown : {"Fov", "60.000", "Near", "0.500", "Far", "200.000"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
    // 90 degrees in the menu must arrive as pi / 2 in the component; near and far are passed on
    // without conversion.
    TypeInto({"Fov"}, "90");
    EXPECT_NEAR(camera->GetFov(), XM_PIDIV2, 1e-5f);
    TypeInto({"Far"}, "500");
    EXPECT_FLOAT_EQ(camera->GetFar(), 500.0f);
    TypeInto({"Near"}, "0.25");
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.25f);

    const std::shared_ptr<Actor> lamp = ActorNamed("Lamp");
    // Both references lead to the properties held by the scene nodes, so the edits below are
    // checked where they take effect and not in a copy kept by the menu.
    LightProps& light = lamp->GetComponent<LightComponent>().lock()->GetLightNode()->GetLightProps();
    ShadowProps& shadow = lamp->GetComponent<ShadowCameraComponent>().lock()->GetShadowCameraNode()->GetShadowProps();
    Select(static_cast<int>(lamp->GetId()));
    EXPECT_TRUE(menu.HasLight());
    EXPECT_TRUE(menu.HasShadow());
    // Selecting an actor that exists but has no camera removes the camera section, unlike
    // selecting a missing actor, which keeps the old sections.
    EXPECT_FALSE(menu.HasCamera());
    text = gui.Frame(draw);
    // The depth bias clamp of 0.100 is not set in lamp.xml, so this also checks the default value.
    for (const char* shown :
         {"Spot Light", "Strength", "Constant Attenuation", "Linear Attenuation", "Quadratic Attenuation", "Range",
          "6.000", "Spot", "2.000", "Ambient", "Shadow map width", "1024", "Shadow map height", "Depth bias", "50000",
          "Depth bias clamp", "0.100", "Slope scaled depth bias"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
    EXPECT_EQ(text.find("Fov"), std::string::npos) << "the lamp has no camera";

    TypeInto({"Linear Attenuation"}, "0.75");
    // The constant and quadratic parts are compared as well, because the three fields share one
    // vector and an edit of the linear part must leave its neighbours as loaded.
    EXPECT_FLOAT_EQ(light.attenuation.x, 0.5f);
    EXPECT_FLOAT_EQ(light.attenuation.y, 0.75f);
    EXPECT_FLOAT_EQ(light.attenuation.z, 0.125f);
    TypeInto({"Range"}, "8");
    EXPECT_FLOAT_EQ(light.range, 8.0f);
    // A colour editor gives its channels hidden labels, ##X, ##Y and ##Z, inside the ID of its own
    // label. Z is the blue channel, loaded as 1.
    TypeInto({"Strength", "##Z"}, "0");
    EXPECT_FLOAT_EQ(light.strength.z, 0.0f);
    TypeInto({"Shadow map width"}, "512");
    EXPECT_EQ(shadow.width, 512);
    // Both sizes came from the same element of the file, but they are edited apart: the height
    // keeps its 1024.
    EXPECT_EQ(shadow.height, 1024);
    TypeInto({"Depth bias"}, "20000");
    EXPECT_EQ(shadow.depthBias, 20000);
    TypeInto({"Slope scaled depth bias"}, "1.5");
    EXPECT_FLOAT_EQ(shadow.slopeScaledDepthBias, 1.5f);
}

TEST_F(ActorMenuTest, ReadOnlyRowsIgnoreTyping)
{
    const std::shared_ptr<Actor> ship = ActorNamed("Ship");
    const auto transform = ship->GetComponent<TransformComponent>().lock();
    Select(static_cast<int>(ship->GetId()));
    gui.Frame(draw);
    const XMFLOAT4X4 before = transform->GetWorld();
    // R4 is the fourth row of the world matrix, so its first value is the x translation, 1 for the
    // ship.
    TypeInto({"R4", 0}, "7");
    const std::string text = gui.Frame(draw);
    EXPECT_EQ(transform->GetWorld().m[3][0], before.m[3][0]);
    EXPECT_EQ(text.find("7.0000"), std::string::npos) << "the row still shows the live value";
}

TEST_F(ActorMenuTest, FogAndBackgroundEditsReachTheSceneAndTheRenderer)
{
    const std::shared_ptr<Scene> scene = view->GetScene();
    TypeInto({"Fog Start At"}, "3.5");
    EXPECT_FLOAT_EQ(scene->GetFogStart(), 3.5f);
    EXPECT_FLOAT_EQ(scene->GetFogRange(), 12.0f);
    TypeInto({"Fog Range To"}, "20");
    EXPECT_FLOAT_EQ(scene->GetFogRange(), 20.0f);
    // Colour editors show 0..255 per channel.
    TypeInto({"Fog Color", "##X"}, "255");
    EXPECT_FLOAT_EQ(scene->GetFogColor().x, 1.0f);
    // 0.6 is exactly step 153 of 255, so it survives even if the whole colour goes through the
    // editor's steps.
    EXPECT_FLOAT_EQ(scene->GetFogColor().y, 0.6f);
    TypeInto({"Background Color", "##Y"}, "0");
    EXPECT_FLOAT_EQ(renderer->background[1], 0.0f);
    // 0.1 is 25.5 on the 0..255 scale and falls between two steps. If it comes back as 26 / 255 it
    // is about 0.102, so one step of difference is allowed.
    EXPECT_NEAR(renderer->background[0], 0.1f, 1.0f / 255) << "the other channels, as the editor shows them";

    // Values changed elsewhere show on the next frame.
    scene->SetFogStart(7.25f);
    // No selection or reopening happens in between, so the menu has to read the scene again while
    // drawing.
    EXPECT_NE(gui.Frame(draw).find("7.250"), std::string::npos);
}

// --- Node menu ------------------------------------------------------------------------------------

class NodeMenuTest : public MenuTest {
protected:
    // Creates the window, without which the SetOpen calls of the tests would have no effect.
    NodeMenuTest() { gui.Frame(draw); }

    NodeMenuUI menu{nullptr};
    std::function<void()> draw = Draw(menu);
};

TEST_F(NodeMenuTest, ClosedTreeShowsOnlyTheRootEntry)
{
    const std::string text = gui.Frame(draw);
    EXPECT_NE(text.find("Root Node@Qualifier"), std::string::npos) << text;
    EXPECT_EQ(text.find("Props"), std::string::npos) << text;
    EXPECT_EQ(text.find("Childs"), std::string::npos) << text;
}

TEST_F(NodeMenuTest, EntriesCarryTheSuffixesOfTheirKinds)
{
    const std::shared_ptr<Scene> scene = view->GetScene();
    struct Case {
        std::shared_ptr<SceneNode> node;
        const char* label;
    };
    // The label follows from the node's type and name alone, so the nodes need not be part of the
    // scene. A plain SceneNode gets no suffix.
    const Case cases[] = {
        {std::make_shared<LightNode>("Lamp", XMMatrixIdentity(), LightProps{}), "Lamp@Light"},
        {std::make_shared<ShadowCameraNode>("Sun", XMMatrixIdentity(), std::weak_ptr<SceneNode>(), ShadowProps{}),
         "Sun@ShadowCamera"},
        {std::make_shared<MeshNode>("Hull", XMMatrixIdentity()), "Hull@Mesh"},
        {std::make_shared<AnimatedMeshNode>("Crew", XMMatrixIdentity()), "Crew@AnimatedMesh"},
        {std::make_shared<SceneNode>("GroupID0", XMMatrixIdentity()), "GroupID0"},
        {scene->GetRoot(), "Root Node@Qualifier"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeMenuUI::NodeLabel(*c.node), c.label);
}

TEST_F(NodeMenuTest, OpenEntriesShowPropertiesAndChildren)
{
    const std::shared_ptr<Scene> scene = view->GetScene();
    LightProps props;
    props.type = LightType_Spot;
    props.range = 4.5f;
    auto lamp = std::make_shared<LightNode>("Lamp", XMMatrixTranslation(1, 2, 3), props);
    scene->AddChild(lamp);
    // The scene puts the lamp under a group node of its own choosing. The test asks the lamp for
    // its parent and builds the label from that, so it does not depend on which group it is.
    const std::shared_ptr<SceneNode> group = lamp->GetParent();
    ASSERT_TRUE(group);

    const char* root = "Root Node@Qualifier";
    const std::string groupLabel = NodeMenuUI::NodeLabel(*group);
    // A tree entry adds its label to the IDs of what lies inside it, so a path repeats the labels
    // from the root down, including the Childs entries. The states are stored by ID alone, so
    // entries that have not been drawn yet can be opened in advance and one frame shows the whole
    // branch.
    gui.SetOpen("Nodes Menu", {root}, true);
    gui.SetOpen("Nodes Menu", {root, "Childs"}, true);
    gui.SetOpen("Nodes Menu", {root, "Childs", groupLabel.c_str()}, true);
    gui.SetOpen("Nodes Menu", {root, "Childs", groupLabel.c_str(), "Childs"}, true);
    const char* lampPath = "Lamp@Light";
    // The first list spells out its type because the loop cannot deduce one from bare braces.
    for (std::initializer_list<ImGuiDriver::IdPart> path :
         {std::initializer_list<ImGuiDriver::IdPart>{root, "Childs", groupLabel.c_str(), "Childs", lampPath},
          {root, "Childs", groupLabel.c_str(), "Childs", lampPath, "LightProps"},
          {root, "Childs", groupLabel.c_str(), "Childs", lampPath, "Props"},
          {root, "Childs", groupLabel.c_str(), "Childs", lampPath, "Props", "Matrix"},
          {root, "Childs", groupLabel.c_str(), "Childs", lampPath, "Props", "Matrix", "ToParent"}})
        gui.SetOpen("Nodes Menu", path, true);
    const std::string text = gui.Frame(draw);
    for (const char* label :
         {"Props", "Childs",     "Lamp@Light", "LightProps", "Spot", "Strength", "Attenuation", "Range",
          "4.500", "Ambient",    "Matrix",     "ToParent",   "TR1",  "TR4",      "TSc",         "TRq",
          "TTr",   "FromParent", "ToRoot",     "FromRoot",   "ID",   "Bounding"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;
}

TEST_F(NodeMenuTest, MeshEntriesOfOneLabelOpenApart)
{
    // Labels are the mesh's name and its place: "a1" first and "a" eleventh both read "a10".
    auto hull = std::make_shared<MeshNode>("Hull", XMMatrixIdentity());
    for (int i = 0; i < 11; ++i) {
        auto mesh = std::make_shared<Mesh>();
        // The first label is "a1" with place 0 and the eleventh "a" with place 10. The nine
        // between them read "m1" to "m9", so no other pair of labels collides.
        mesh->SetName(i == 0 ? "a1" : i == 10 ? "a" : "m");
        hull->AddMesh(mesh);
    }
    view->GetScene()->AddChild(hull);
    const char* root = "Root Node@Qualifier";
    const std::string group = NodeMenuUI::NodeLabel(*hull->GetParent());
    // The group string must stay alive as long as these paths, which hold just the pointer to its
    // characters.
    const std::initializer_list<ImGuiDriver::IdPart> paths[] = {
        {root},
        {root, "Childs"},
        {root, "Childs", group.c_str()},
        {root, "Childs", group.c_str(), "Childs"},
        {root, "Childs", group.c_str(), "Childs", "Hull@Mesh"},
        {root, "Childs", group.c_str(), "Childs", "Hull@Mesh", "MeshProps"},
        // The first entry, under its place; an entry keyed by its label alone would be
        // opened by the next path, and both "a10" entries with it.
        {root, "Childs", group.c_str(), "Childs", "Hull@Mesh", "MeshProps", 0, "a10"},
        {root, "Childs", group.c_str(), "Childs", "Hull@Mesh", "MeshProps", "a10"}};
    for (const auto& path : paths)
        gui.SetOpen("Nodes Menu", path, true);
    const std::string text = gui.Frame(draw);
    // An opened mesh entry shows Slots once. One occurrence means that just one of the two "a10"
    // entries is open; a second would mean that they share an ID.
    const size_t first = text.find("Slots");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Slots", first + 1), std::string::npos) << "the eleventh mesh opened with the first";
}

TEST_F(NodeMenuTest, NamesOfSlotsFormatsAndDimensions)
{
    // Every slot, in slot order (the material's TextureType values).
    const char* const slotNames[] = {"Ambient", "Emissive", "Diffuse",      "Specular",  "SpecularPower", "Normal",
                                     "Bump",    "Opacity",  "Displacement", "Metalness", "Shadow"};
    // Fails when a texture type is added without a name here, and keeps the loop below from
    // checking an incomplete list.
    ASSERT_EQ(std::size(slotNames), static_cast<size_t>(TextureType::NumTypes));
    for (int32_t slot = 0; slot < static_cast<int32_t>(std::size(slotNames)); ++slot)
        EXPECT_STREQ(NodeMenuUI::SlotName(slot), slotNames[slot]) << "slot " << slot;
    EXPECT_STREQ(NodeMenuUI::SlotName(static_cast<int32_t>(TextureType::SpecularPowerTexture)), "SpecularPower");
    // 11 is one past the last slot and -1 lies before the first; both must give the fallback name
    // instead of reading outside the names.
    EXPECT_STREQ(NodeMenuUI::SlotName(11), "Unknown");
    EXPECT_STREQ(NodeMenuUI::SlotName(-1), "Unknown");
    EXPECT_STREQ(NodeMenuUI::FormatName(DXGI_FORMAT_R8G8B8A8_UNORM), "R8G8B8A8_UNORM");
    EXPECT_STREQ(NodeMenuUI::FormatName(DXGI_FORMAT_B4G4R4A4_UNORM), "B4G4R4A4_UNORM");
    EXPECT_STREQ(NodeMenuUI::FormatName(DXGI_FORMAT_V408), "V408");
    EXPECT_STREQ(NodeMenuUI::FormatName(DXGI_FORMAT_SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE),
                 "SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE");
    // The enumeration has gaps: 116 comes right after B4G4R4A4_UNORM (115) and 133 right after
    // V408 (132). These numbers at the edges catch a lookup that is off by one.
    for (const int unknown : {0, 116, 129, 133, 188, 191})
        EXPECT_STREQ(NodeMenuUI::FormatName(static_cast<DXGI_FORMAT>(unknown)), "unknown") << unknown;
    EXPECT_STREQ(NodeMenuUI::DimensionName(D3D12_RESOURCE_DIMENSION_TEXTURE2D), "texture2D");
    EXPECT_STREQ(NodeMenuUI::DimensionName(D3D12_RESOURCE_DIMENSION_UNKNOWN), "unknown");
}

// --- Player menu ----------------------------------------------------------------------------------

class PlayerMenuTest : public MenuTest {
protected:
    PlayerMenuTest() { gui.Frame(draw); }

    ActorAnimationPlayer& Player() { return *logic->GetAnimationPlayer(); }
    // at() throws if the animation has no track for the ship, so a world that loaded wrongly ends
    // the test here instead of adding an empty track.
    ActorTrack& ShipTrack() { return Player().GetTracks().at(ActorNamed("Ship")); }
    std::string TypeInto(std::initializer_list<ImGuiDriver::IdPart> path, const std::string& text)
    {
        return gui.Type(ImGuiDriver::Id("Player Menu", path), text, draw);
    }
    // Advances the logic by one step. The second value is the running total, which grows with the
    // step so that the two agree over several calls.
    void Tick(int64_t nanoseconds)
    {
        ticks += nanoseconds;
        logic->OnUpdate(GameTimerDelta{nanoseconds, ticks});
    }

    AnimMenuUI menu{nullptr};
    std::function<void()> draw = Draw(menu);
    int64_t ticks = 0;
};

TEST_F(PlayerMenuTest, TimeSliderSetsTheClockInNanoseconds)
{
    const std::string text = gui.Frame(draw);
    for (const char* label : {"Player Menu", "Time", "0.0000", "Play", "Stop"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;
    // The ID is assigned while loading, so the header is put together from the live actor.
    const std::string header = "Actor " + std::to_string(ActorNamed("Ship")->GetId()) + " Ship channel";
    EXPECT_NE(text.find(header), std::string::npos) << text;

    TypeInto({"Time"}, "1.5");
    EXPECT_EQ(Player().GetTimeNanoseconds(), 1'500'000'000);
    // The clock stood at 0, so setting it to 1.5 s counts as one step of the full 1.5 s.
    EXPECT_EQ(Player().GetLastStep(), 1'500'000'000);
    EXPECT_NE(gui.Frame(draw).find("1.5000"), std::string::npos);
}

TEST_F(PlayerMenuTest, StopThenPlayResumesTheClockWhereItStopped)
{
    // A tenth of a second, far from the 10 s length of the animation, so the clock does not reach
    // its end in this test.
    Tick(100'000'000);
    const int64_t running = Player().GetTimeNanoseconds();
    EXPECT_GT(running, 0);
    gui.Press(ImGuiDriver::Id("Player Menu", {"Stop"}), draw);
    EXPECT_TRUE(Player().IsPaused());
    const int64_t stopped = Player().GetTimeNanoseconds();
    Tick(100'000'000);
    // Exact equality: a paused player must not take up even part of the tick.
    EXPECT_EQ(Player().GetTimeNanoseconds(), stopped) << "the clock stands while stopped";
    gui.Press(ImGuiDriver::Id("Player Menu", {"Play"}), draw);
    EXPECT_FALSE(Player().IsPaused());
    Tick(100'000'000);
    // The clock passes the stopped time only through the tick after Play; the one made during the
    // pause changed nothing.
    EXPECT_GT(Player().GetTimeNanoseconds(), stopped) << "and resumes from there";
}

TEST_F(PlayerMenuTest, KeysAreEditedInPlaceEachWithItsOwnSliders)
{
    ActorTrack& track = ShipTrack();
    // The file holds a single keyframe, at 4 s, but the track has two: a key at 0 comes before it.
    // The file's key is therefore number 1 in the paths below.
    ASSERT_EQ(track.translations.size(), 2u);
    const std::string header = "Actor " + std::to_string(ActorNamed("Ship")->GetId()) + " Ship channel";
    gui.SetOpen("Player Menu", {header.c_str()}, true);
    // The sliders are found under the address of the track, not under the header's label. This has
    // to be the track inside the player, as a copy would have another address and thus other IDs.
    const void* id = &track;
    for (const char* channel : {"Translation channels", "Rotation channels", "Scale channels"})
        gui.SetOpen("Player Menu", {id, channel}, true);
    const std::string text = gui.Frame(draw);
    for (const char* label : {"T Time Point", "Trc 0", "Trc 1", "R Time Point", "YPRc 0", "S Time Point", "Scc 0"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in:\n" << text;

    // The second key's time slider moves the second key only.
    TypeInto({id, "Translation channels", 1, "T Time Point"}, "6");
    // Both keys have a slider called "T Time Point", and just the key number in the path tells
    // them apart. The first key is compared too, to show that it was not the one moved.
    EXPECT_FLOAT_EQ(track.translations[1].time, 6.0f);
    EXPECT_FLOAT_EQ(track.translations[0].time, 0.0f);
    TypeInto({id, "Translation channels", 1, "Trc 1", 2}, "-1.5");
    // The last number of the path is the component, so 2 is z.
    EXPECT_FLOAT_EQ(track.translations[1].value.z, -1.5f);

    // Angles (90, 0, 0): a quarter turn about X, read back as (90, 0, 0).
    TypeInto({id, "Rotation channels", 0, "YPRc 0", 0}, "90");
    // A turn by an angle about X has the quaternion x = sin(angle / 2) and w = cos(angle / 2). For
    // 90 degrees both are sin 45 = sqrt(0.5), about 0.7071.
    const XMFLOAT4 q = track.rotations[0].value;
    EXPECT_NEAR(q.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
    EXPECT_NEAR(q.z, 0.0f, 1e-5f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
    EXPECT_NE(gui.Frame(draw).find("90.000"), std::string::npos);

    TypeInto({id, "Scale channels", 0, "Scc 0", 1}, "1.75");
    EXPECT_FLOAT_EQ(track.scales[0].value.y, 1.75f);
}

TEST_F(PlayerMenuTest, MusicCommandsStopRewindAndRestartTheTrack)
{
    EXPECT_EQ(AnimMenuUI::kPlayMusicCommand, L"play data/sound/349_604_2.8.0.3.mp3");
    EXPECT_EQ(AnimMenuUI::kRewindMusicCommand, L"seek data/sound/349_604_2.8.0.3.mp3 to start");

    // The device the engine opens at start (the run directory holds the track).
    const std::wstring path = L"data/sound/349_604_2.8.0.3.mp3";
    // A nonzero result means that the device could not be opened. The test is then skipped, not
    // failed, so it can run on machines without sound.
    if (mciSendStringW((L"open " + path + L" type mpegvideo").c_str(), nullptr, 0, HWND{}) != 0)
        GTEST_SKIP() << "no audio device";
    // Asks the device itself, which answers with a word such as "playing". The buffer starts
    // zeroed, so a failed query gives an empty string and matches neither expected mode.
    auto mode = [&] {
        wchar_t reply[64] = {};
        mciSendStringW((L"status " + path + L" mode").c_str(), reply, 64, HWND{});
        return std::wstring(reply);
    };
    // Play without "wait" returns at once, so the mode can be read while the track runs. It is
    // started here so that Stop has something to stop.
    mciSendStringW((L"play " + path).c_str(), nullptr, 0, HWND{});
    EXPECT_EQ(mode(), L"playing");
    // The device was opened without an alias, so the path is its name, and the menu's commands
    // reach the same device by using that path.
    gui.Press(ImGuiDriver::Id("Player Menu", {"Stop"}), draw);
    EXPECT_EQ(mode(), L"stopped");
    gui.Press(ImGuiDriver::Id("Player Menu", {"Play"}), draw);
    EXPECT_EQ(mode(), L"playing");
    // The device would otherwise stay open in this process after the test and keep playing.
    mciSendStringW((L"close " + path).c_str(), nullptr, 0, HWND{});
}

} // namespace
