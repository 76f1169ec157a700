// The camera, light and shadow-camera components: their XML, their nodes under the base node,
// the scene-component events, the per-tick transform follow-up and the camera chosen by the
// world's Scene element.

#include "tests/actors/ActorTestSupport.h"

#include "actors/CameraComponent.h"
#include "actors/LightComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "app/Application.h"
#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "logic/HumanView.h"
#include "logic/ScreenElementScene.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/QualifierNode.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace DirectX;
using namespace testsupport;

namespace {

// Fixture for the tests that need a running logic. They describe an actor in XML, build it with
// Create, fetch a component and then drive time by hand: events.Update() delivers queued events,
// logic->OnUpdate(Tick(n)) runs the per-tick transform follow-up. Neither happens by itself, so
// the order of these calls in a test decides what it can observe.
class SceneNodeComponentTest : public LogicTest {
protected:
    // The first logic tick loads an empty main menu world and makes no view: the tests add a
    // real human view where they need one.
    SceneNodeComponentTest()
    {
        // Written before any tick, because the first one reads it. Its empty Actors list keeps the
        // recorded events limited to actors a test creates itself.
        folder.Write("main_menu.xml", "<World><Actors/></World>");
        logic->SetHumanViewAccess(HumanViewAccess{});
    }

    // A human view of the logic, as the first tick of a run makes it.
    std::shared_ptr<HumanView> AddHumanView()
    {
        ApplicationOptions options;
        options.debugUI = false;
        auto view = std::make_shared<HumanView>(nullptr, logic.get(), options);
        // The view has to be in the logic before a ShadowCameraComponent is created; without one
        // that actor is refused.
        logic->AddView(view, 0);
        return view;
    }

    // Gives null both when the actor was not created and when it lacks the component, so one
    // ASSERT_TRUE covers both. The result is an owning pointer: a test that checks destruction
    // must let go of it first.
    template <class T>
    static std::shared_ptr<T> ComponentOf(const std::shared_ptr<Actor>& actor)
    {
        return actor ? actor->GetComponent<T>().lock() : nullptr;
    }

    // The smallest light description that is accepted; a LightComponent without its Light child
    // gives no actor.
    static constexpr const char* kLight = "<LightComponent><Light/></LightComponent>";
};

// Each component has two nodes: a base node named actor, hyphen, component, which carries the
// actor's transform, and beneath it the own node that does the component's work.
TEST_F(SceneNodeComponentTest, TheBaseNodeIsNamedAfterTheActorAndHoldsTheOwnNode)
{
    const auto actor = Create(Place(1, 2, 3) + "<CameraComponent/>", "A");
    const auto camera = ComponentOf<CameraComponent>(actor);
    ASSERT_TRUE(camera);
    const std::shared_ptr<SceneNode> base = camera->GetSceneNode();
    EXPECT_EQ(base->GetName(), "A-CameraComponent");
    // Fatal on failure, since the next check indexes the first child.
    ASSERT_EQ(base->GetChildren().size(), 1u);
    EXPECT_EQ(base->GetChildren()[0], camera->GetCameraNode());
    EXPECT_EQ(camera->GetCameraNode()->GetName(), "CameraComponent");
    // The translation sits in the fourth row of the matrix, so _42 is the y of Place(1, 2, 3). No
    // tick has run yet, so the value can only come from creation.
    EXPECT_FLOAT_EQ(base->GetToParent()._42, 2.0f) << "placed from the transform in PostInit";
    // The inverse matrix must be kept in step: undoing a pure translation of z = 3 gives -3.
    EXPECT_FLOAT_EQ(base->GetFromParent()._43, -3.0f);

    const auto light = ComponentOf<LightComponent>(Create(std::string(kLight), "L"));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->GetSceneNode()->GetName(), "L-LightComponent");
    // Unlike the camera's, the light's own node does not bear the component's name.
    EXPECT_EQ(light->GetLightNode()->GetName(), "LightNode");
}

TEST_F(SceneNodeComponentTest, NewModifiedAndDestroyEventsFollowTheComponentsLife)
{
    // Set up before the actor exists, so that nothing sent during creation is missed. The received
    // list grows over the whole test, and the indices below rely on its order.
    EventRecorder recorder(events,
                           {EvtData_New_Scene_Component::sk_EventType, EvtData_Modified_Scene_Component::sk_EventType,
                            EvtData_Destroy_Scene_Component::sk_EventType});
    auto actor = Create(Place(0, 0, 0) + "<CameraComponent/>", "A");
    auto camera = ComponentOf<CameraComponent>(actor);
    ASSERT_TRUE(camera);
    // Kept as a value, because the actor pointer is released before the id is needed for the
    // destruction.
    const ActorId id = actor->GetId();
    const ComponentId componentId = ComponentIdFromName("CameraComponent");
    EXPECT_TRUE(recorder.received.empty()) << "the new-node event is queued";

    events.Update();
    ASSERT_EQ(recorder.received.size(), 1u);
    const auto& announced = static_cast<const EvtData_New_Scene_Component&>(*recorder.received[0]);
    EXPECT_EQ(announced.GetEventType(), EvtData_New_Scene_Component::sk_EventType);
    EXPECT_EQ(announced.actorId, id);
    EXPECT_EQ(announced.componentId, componentId);
    // The event refers to the node weakly, so it must be locked to compare it with the component's
    // base node.
    EXPECT_EQ(announced.node.lock(), camera->GetSceneNode());
    EXPECT_TRUE(IsEventTypeRegistered(EvtData_New_Scene_Component::sk_EventType));

    // The first tick always copies the transform and announces it at once; an unchanged
    // transform is not announced again.
    camera->GetCameraNode()->OnUpdate();
    // The camera node's OnUpdate just above clears its dirty bits, so the flag checked below must
    // have been set by this tick.
    logic->OnUpdate(Tick(1));
    // The count goes from 1 to 2 without another events.Update(), which shows that the modified
    // event does not wait in the queue as the new-node event did.
    ASSERT_EQ(recorder.received.size(), 2u);
    EXPECT_EQ(recorder.received[1]->GetEventType(), EvtData_Modified_Scene_Component::sk_EventType);
    EXPECT_NE(camera->GetCameraNode()->GetDirtyFlags() & DirtyFlags_CameraChanged, 0u);
    logic->OnUpdate(Tick(1));
    EXPECT_EQ(recorder.received.size(), 2u);

    // An identity rotation with x = 5 in the translation row; setting it makes the next tick see a
    // changed transform.
    TransformOf(actor)->SetWorld(XMFLOAT4X4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1));
    logic->OnUpdate(Tick(1));
    ASSERT_EQ(recorder.received.size(), 3u);
    EXPECT_FLOAT_EQ(camera->GetSceneNode()->GetToParent()._41, 5.0f);
    // The camera node is not moved itself: it gets x = 5 through its parent, the base node.
    EXPECT_FLOAT_EQ(camera->GetCameraNode()->GetToRoot()._41, 5.0f);

    // The test's own pointers are dropped first, so that they do not keep the actor and component
    // alive past DestroyActor.
    camera.reset();
    actor.reset();
    logic->DestroyActor(id);
    events.Update();
    ASSERT_EQ(recorder.received.size(), 4u);
    // Index 3 follows one new and two modified events. The event identifies the component by ids,
    // which stay usable after the objects are gone.
    const auto& destroyed = static_cast<const EvtData_Destroy_Scene_Component&>(*recorder.received[3]);
    EXPECT_EQ(destroyed.GetEventType(), EvtData_Destroy_Scene_Component::sk_EventType);
    EXPECT_EQ(destroyed.actorId, id);
    EXPECT_EQ(destroyed.componentId, componentId);
}

// The same movement must reach the own node of each kind as exactly one dirty flag; the camera and
// the shadow camera share theirs.
TEST_F(SceneNodeComponentTest, AMovedActorFlagsTheOwnNodeOfEachKind)
{
    // Needed for the shadow camera; without a view the whole actor would be refused.
    AddHumanView();
    const auto actor = Create(Place(0, 0, 0) + "<CameraComponent/>" + kLight + "<ShadowCameraComponent/>", "A");
    ASSERT_TRUE(actor);
    const struct {
        const char* what;
        std::shared_ptr<SceneNode> node;
        uint32_t flag;
    } cases[] = {
        {"camera", ComponentOf<CameraComponent>(actor)->GetCameraNode(), DirtyFlags_CameraChanged},
        {"light", ComponentOf<LightComponent>(actor)->GetLightNode(), DirtyFlags_LightChanged},
        {"shadow camera", ComponentOf<ShadowCameraComponent>(actor)->GetShadowCameraNode(), DirtyFlags_CameraChanged},
    };
    // The first tick always copies the transform and so flags the nodes. It has to be spent before
    // the bits are cleared, or the quiet tick below would not be quiet.
    logic->OnUpdate(Tick(1));
    for (const auto& c : cases)
        c.node->OnUpdate(); // clears the bits
    logic->OnUpdate(Tick(1));
    for (const auto& c : cases)
        EXPECT_EQ(c.node->GetDirtyFlags(), 0u) << c.what << ": nothing moved";

    // Only the version changes, not the matrix. The flags still appear, so the follow-up goes by
    // the version and not by comparing positions.
    TransformOf(actor)->IncrementVersion();
    logic->OnUpdate(Tick(1));
    for (const auto& c : cases)
        EXPECT_EQ(c.node->GetDirtyFlags(), c.flag) << c.what;
}

TEST_F(SceneNodeComponentTest, AnActorWithoutTransformKeepsItsNodeWhereItIs)
{
    EventRecorder recorder(events, {EvtData_Modified_Scene_Component::sk_EventType});
    const auto actor = Create("<CameraComponent/>", "Loose");
    ASSERT_TRUE(actor);
    // With a transform, the first tick would announce a change in any case; here neither tick may.
    logic->OnUpdate(Tick(1));
    logic->OnUpdate(Tick(1));
    EXPECT_TRUE(recorder.received.empty());
    // A node that was never placed must still hold a usable matrix: _44 is 1 in an identity and 0
    // in a zeroed one.
    EXPECT_FLOAT_EQ(ComponentOf<CameraComponent>(actor)->GetSceneNode()->GetToParent()._44, 1.0f);
}

// The XML gives degrees, while the component and its node work in radians. The conversion may
// happen only once, however often the component is initialised.
TEST_F(SceneNodeComponentTest, CameraReadsDegreesAndKeepsItsFieldOfViewOnReinitialisation)
{
    const auto first = ComponentOf<CameraComponent>(Create("<CameraComponent><Fov>60</Fov></CameraComponent>", "C"));
    ASSERT_TRUE(first);
    // 60 degrees times pi / 180 is 1.0471976.
    EXPECT_NEAR(first->GetFov(), 1.0471976f, 1e-6f);
    EXPECT_NEAR(first->GetCameraNode()->GetFov(), 1.0471976f, 1e-5f);
    EXPECT_FLOAT_EQ(first->GetNear(), 0.1f);
    EXPECT_FLOAT_EQ(first->GetFar(), 100.0f);
    EXPECT_FLOAT_EQ(first->GetCameraNode()->GetAspect(), 1.0f) << "no application: a square window";

    // Before its first initialisation the field of view is 90 in degrees; without a Fov the
    // first InitNode stores it in radians, and a later one keeps it as it is.
    EXPECT_FLOAT_EQ(CameraComponent().GetFov(), 90.0f);
    const auto plain = ComponentOf<CameraComponent>(Create("<CameraComponent/>", "D"));
    EXPECT_NEAR(plain->GetFov(), std::numbers::pi_v<float> / 2, 1e-6f);
    pugi::xml_document noFov;
    noFov.load_string("<Entry><CameraComponent><Near>0.2</Near></CameraComponent></Entry>");
    // ModifyActor initialises the component again from an entry without a Fov. A second conversion
    // would turn pi / 2 (1.5708) into about 0.0274.
    logic->ModifyActor(plain->GetOwner()->GetId(), noFov.first_child());
    EXPECT_NEAR(plain->GetFov(), std::numbers::pi_v<float> / 2, 1e-6f) << "converted twice";

    pugi::xml_document overrides;
    overrides.load_string("<Entry><CameraComponent><Near>0.5</Near><Far>80</Far></CameraComponent></Entry>");
    logic->ModifyActor(first->GetOwner()->GetId(), overrides.first_child());
    EXPECT_NEAR(first->GetFov(), 1.0471976f, 1e-6f) << "an absent Fov keeps the current one";
    EXPECT_FLOAT_EQ(first->GetNear(), 0.5f);
    EXPECT_FLOAT_EQ(first->GetFar(), 80.0f);

    first->SetFar(50.0f);
    EXPECT_FLOAT_EQ(first->GetCameraNode()->GetFrustum().Far, 50.0f);
    // The setter takes radians and passes them on to the node, so 0.5 arrives unchanged.
    first->SetFov(0.5f);
    EXPECT_FLOAT_EQ(first->GetCameraNode()->GetFov(), 0.5f);
}

// Uses no fixture, because the aspect is taken from the global application while Init runs; the
// fixture's cameras have none and get 1.
TEST(CameraAspectTest, TheAspectIsTheWindowsFromTheOptions)
{
    ApplicationOptions options;
    options.width = 1280;
    options.height = 720;
    Application application{HINSTANCE{}};
    ASSERT_TRUE(application.Initialize(options));
    Application::SetGlobal(&application);
    pugi::xml_document document;
    document.load_string("<CameraComponent/>");
    CameraComponent camera;
    // Not fatal on failure, so the global pointer is cleared in either case. It points to a local
    // object and would otherwise outlive it and affect later tests.
    EXPECT_TRUE(camera.Init(document.first_child()));
    Application::SetGlobal(nullptr);
    EXPECT_FLOAT_EQ(camera.GetCameraNode()->GetAspect(), 1280.0f / 720.0f);
}

// Case and full spelling count. An unknown, empty or absent type does not refuse the light but
// makes it directional.
TEST_F(SceneNodeComponentTest, LightTypesAreMatchedExactly)
{
    // Each attribute text starts with its own space, since it is pasted directly after "<Light";
    // the last case adds nothing at all.
    const struct {
        const char* attribute;
        int32_t type;
    } cases[] = {
        {" type=\"PointLight\"", LightType_Point},       {" type=\"SpotLight\"", LightType_Spot},
        {" type=\"pointlight\"", LightType_Directional}, {" type=\"Spot\"", LightType_Directional},
        {" type=\"\"", LightType_Directional},           {"", LightType_Directional},
    };
    for (const auto& c : cases) {
        const auto light = ComponentOf<LightComponent>(
            Create(std::string("<LightComponent><Light") + c.attribute + "/></LightComponent>"));
        ASSERT_TRUE(light) << c.attribute;
        EXPECT_EQ(light->GetLightNode()->GetLightProps().type, c.type) << c.attribute;
    }
}

TEST_F(SceneNodeComponentTest, LightValuesAndDefaults)
{
    const auto lit = ComponentOf<LightComponent>(Create(
        R"(<LightComponent><Light type="SpotLight"><Strength r="0.5" g="0.25" b="2"/>)"
        R"(<Attenuation const="1" linear="0.2" exp="x"/><Shape range="12" spot="0.45"/><Ambient r="0.1"/></Light></LightComponent>)"));
    ASSERT_TRUE(lit);
    const LightProps& props = lit->GetLightNode()->GetLightProps();
    EXPECT_EQ(props.strength.y, 0.25f);
    // Strength is not limited to 1.
    EXPECT_EQ(props.strength.z, 2.0f);
    EXPECT_FLOAT_EQ(props.attenuation.x, 1.0f);
    EXPECT_FLOAT_EQ(props.attenuation.y, 0.2f);
    EXPECT_EQ(props.attenuation.z, 0.0f) << "not a number gives 0";
    EXPECT_FLOAT_EQ(props.range, 12.0f);
    EXPECT_FLOAT_EQ(props.spot, 0.45f);
    EXPECT_FLOAT_EQ(props.ambient.x, 0.1f);
    // Defaults apply per channel: only r was given, so y keeps 0.01.
    EXPECT_FLOAT_EQ(props.ambient.y, 0.01f);

    // Taken as a copy, because the component pointer is a temporary that ends with this statement.
    const LightProps defaults = ComponentOf<LightComponent>(Create(kLight))->GetLightNode()->GetLightProps();
    EXPECT_EQ(defaults.strength.x, 1.0f);
    EXPECT_EQ(defaults.attenuation.x, 0.0f);
    EXPECT_EQ(defaults.range, 0.0f);
    EXPECT_FLOAT_EQ(defaults.ambient.z, 0.01f);

    EXPECT_FALSE(Create("<LightComponent/>")) << "a light component needs its Light element";
}

TEST_F(SceneNodeComponentTest, ShadowMapSettingsAndTheirDefaults)
{
    const auto view = AddHumanView();
    const auto plain = ComponentOf<ShadowCameraComponent>(Create("<ShadowCameraComponent/>", "Sun"));
    ASSERT_TRUE(plain);
    const ShadowProps& defaults = plain->GetShadowCameraNode()->GetShadowProps();
    EXPECT_EQ(defaults.width, 2048);
    EXPECT_EQ(defaults.height, 2048);
    EXPECT_EQ(defaults.depthBias, 100000);
    EXPECT_FLOAT_EQ(defaults.depthBiasClamp, 0.1f);
    EXPECT_FLOAT_EQ(defaults.slopeScaledDepthBias, 1.0f);
    // The target is fixed at creation, which is why the view must come first.
    EXPECT_EQ(plain->GetShadowCameraNode()->GetTarget(), view->GetScene()->GetRoot()->GetGroupNode(0))
        << "the light camera fits itself around group 0 of the view's scene";
    EXPECT_EQ(plain->GetShadowCameraNode()->GetName(), "ShadowCameraComponent");

    // The size is read as an integer with an optional hexadecimal prefix, 0x400 being 4 * 256 =
    // 1024, and reading stops at the first character that does not fit, so "512px" gives 512.
    const struct {
        const char* size;
        int32_t expected;
    } sizes[] = {{"1024", 1024}, {"0x400", 1024}, {"512px", 512}};
    for (const auto& c : sizes) {
        const auto shadow = ComponentOf<ShadowCameraComponent>(
            Create(std::string("<ShadowCameraComponent><ShadowMapSize>") + c.size +
                   "</ShadowMapSize><DepthBias>500</DepthBias><DepthBiasClamp>0.5</DepthBiasClamp>"
                   "<SlopeScaledDepthBias>2</SlopeScaledDepthBias></ShadowCameraComponent>"));
        ASSERT_TRUE(shadow) << c.size;
        const ShadowProps& props = shadow->GetShadowCameraNode()->GetShadowProps();
        EXPECT_EQ(props.width, c.expected) << c.size;
        // The one ShadowMapSize element sets both sides of the map.
        EXPECT_EQ(props.height, c.expected) << c.size;
        EXPECT_EQ(props.depthBias, 500);
        EXPECT_FLOAT_EQ(props.depthBiasClamp, 0.5f);
        EXPECT_FLOAT_EQ(props.slopeScaledDepthBias, 2.0f);
    }
}

TEST_F(SceneNodeComponentTest, AShadowCameraWithoutAHumanViewIsRefusedWithAMessage)
{
    // The capture encloses the creation alone and is ended before the checks, so their own output
    // is not swallowed.
    testing::internal::CaptureStderr();
    const auto actor = Create("<ShadowCameraComponent/>", "Sun");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(actor);
    EXPECT_NE(message.find("ShadowCameraComponent"), std::string::npos) << message;
}

TEST_F(SceneNodeComponentTest, TheViewAttachesAnnouncedNodesAndSelectsTheNamedCamera)
{
    const auto view = AddHumanView();
    const auto actor = Create(Place(0, 0, 0) + "<CameraComponent/>", "Eye");
    const auto camera = ComponentOf<CameraComponent>(actor);
    ASSERT_TRUE(camera);
    // The new-node event is still queued after Create; the view attaches the base node when this
    // call delivers it.
    events.Update();
    EXPECT_EQ(camera->GetSceneNode()->GetParent(), view->GetScene()->GetRoot()->GetGroupNode(0));

    pugi::xml_document world;
    // SelectName holds the actor's name, not that of the base node, "Eye-CameraComponent".
    world.load_string("<World><Scene><Camera><SelectName>Eye</SelectName></Camera></Scene></World>");
    ASSERT_TRUE(view->LoadGame(world.first_child()));
    // The view looks through the component's own node, not the base node above it.
    EXPECT_EQ(view->GetCamera(), camera->GetCameraNode());
}

} // namespace
