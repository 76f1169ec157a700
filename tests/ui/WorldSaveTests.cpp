// Saving the menus' edits (Ctrl+S): edits made through the "Actor Menu" and the "Player Menu" in
// real Dear ImGui frames, saved into a world file that holds comments and elements the engine
// does not know, then read back by a fresh logic; and the saves that must write nothing.
#include "ImGuiDriver.h"

#include "actors/Actor.h"
#include "actors/ActorAnimationPlayer.h"
#include "actors/ActorFactory.h"
#include "actors/CameraComponent.h"
#include "actors/LightComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "actors/TransformComponent.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/HumanViewAccess.h"
#include "render/NullRenderer.h"
#include "scene/LightNode.h"
#include "scene/Scene.h"
#include "scene/ShadowCameraNode.h"
#include "ui/ActorMenuUI.h"
#include "ui/AnimMenuUI.h"
#include "ui/WorldEdits.h"
#include "ui/WorldSaver.h"

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DirectX;
namespace fs = std::filesystem;

namespace {

class SaveTestEngine : public Engine {
public:
    SaveTestEngine(std::shared_ptr<IRenderer> testRenderer, std::shared_ptr<IEngineLogic> testLogic)
    {
        renderer = std::move(testRenderer);
        logic = std::move(testLogic);
    }
};

// Binary mode keeps line endings as they are on disk, so results can be compared byte for byte
// with kWorld. A file that cannot be opened gives an empty string, not an error, and a failed
// comparison then shows it.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the next line can already read the file.
void WriteAll(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A logic with a human view (debug UI on or off) that loaded the world file.
struct LoadedWorld {
    // The factory and the view access are set before LoadGame builds the actors, and the view is
    // attached by then too. The outcome lands in loaded instead of being asserted here, so each
    // test can report it with the logic's own error text.
    LoadedWorld(const fs::path& worldFile, bool debugUI)
    {
        logic->SetActorFactory(logic->CreateActorFactory());
        logic->SetHumanViewAccess(MakeHumanViewAccess());
        ApplicationOptions options;
        options.debugUI = debugUI;
        view = std::make_shared<HumanView>(renderer, logic.get(), options);
        logic->AddView(view, 0);
        loaded = logic->LoadGame(worldFile.string());
    }

    // Gives null when no living actor has the name; Of passes that null on, while most callers
    // dereference the result directly and so must name an actor that exists.
    std::shared_ptr<Actor> Named(const std::string& name) const { return logic->GetActorByName(name).lock(); }
    template <class Component>
    std::shared_ptr<Component> Of(const std::string& name) const
    {
        const auto actor = Named(name);
        return actor ? actor->GetComponent<Component>().lock() : nullptr;
    }
    // at() throws for an actor without a track instead of adding an empty one. The result is a
    // reference because OpenShipTrack uses the address of the player's own track as a widget id,
    // which a copy would not match.
    const ActorTrack& TrackOf(const std::string& name) const
    {
        return logic->GetAnimationPlayer()->GetTracks().at(Named(name));
    }

    std::shared_ptr<NullRenderer> renderer = std::make_shared<NullRenderer>();
    std::shared_ptr<BaseEngineLogic> logic = std::make_shared<BaseEngineLogic>();
    std::shared_ptr<HumanView> view;
    bool loaded = false;
};

// The tests compare and search this text exactly, so its spacing matters. It mixes values that the
// menus edit with comments, an extra attribute and unknown elements that must survive. The ship's
// single keyframe at 4 seconds holds both a translation and a rotation, which lets a test move one
// of them away from the other.
const char* const kWorld = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- Tuned by hand: keep this comment. -->
<World>
  <Notes keep="yes">hand-written notes the engine does not read</Notes>
  <Actors>
    <!-- the rock sits on the left -->
    <Actor name="Rock" resource="rock.xml" colour="grey">
      <TransformComponent>
        <Position x="0.1" y="0" z="-3"/>
        <YawPitchRoll x="17" y="0" z="0"/>
      </TransformComponent>
      <Unknown a="1"/>
    </Actor>
    <Actor name="Eye" resource="eye.xml"/>
    <Actor name="Lamp" resource="lamp.xml"/>
    <Actor name="Ship" resource="rock.xml"/>
  </Actors>
  <Scene>
    <Camera><SelectName>Eye</SelectName></Camera>
    <BackgroundColor r="0.1" g="0.2" b="0.3"/>
    <Fog><FogColor r="0.5" g="0.6" b="0.7"/><FogStart>2</FogStart><FogRange>12</FogRange></Fog>
    <ActorAnimations TotalTimeSec="10">
      <ActorAnimation>
        <AnimationForActorName>Ship</AnimationForActorName>
        <RelativeKeyframe>
          <TimePosSec>4</TimePosSec>
          <Translation x="1" y="0" z="0"/>
          <YawPitchRoll x="90" y="0" z="0"/>
        </RelativeKeyframe>
      </ActorAnimation>
    </ActorAnimations>
  </Scene>
</World>
)";

// Each test gets an emptied folder as its working directory, a freshly loaded world with the debug
// menus, and that world's engine as the global one. Relative names such as "world.xml" depend on
// that working directory, which the destructor puts back.
class WorldSaveTest : public testing::Test {
protected:
    WorldSaveTest()
    {
        // Clears what an earlier run left behind; a leftover world.xml.bak would break the test
        // that expects no backup.
        fs::remove_all(folder);
        fs::create_directories(folder);
        previous = fs::current_path();
        fs::current_path(folder);
        // The resource files supply what the world file leaves out. The rock's transform is empty
        // here and gets its values from the world file, while the eye and the lamp take their
        // positions, camera and light from their resources.
        WriteAll("rock.xml", "<Actor type=\"Rock\"><TransformComponent/></Actor>");
        WriteAll("eye.xml", R"(<Actor type="Eye"><TransformComponent><Position x="0" y="1" z="-5"/></TransformComponent>
  <CameraComponent><Fov>60</Fov><Near>0.5</Near><Far>200</Far></CameraComponent></Actor>)");
        WriteAll("lamp.xml",
                 R"(<Actor type="Lamp"><TransformComponent><Position x="0" y="5" z="0"/></TransformComponent>
  <LightComponent><Light type="SpotLight"><Strength r="0.5" g="0.25" b="1"/>
    <Attenuation const="0.5" linear="0.25" exp="0.125"/><Shape range="6" spot="2"/></Light></LightComponent>
  <ShadowCameraComponent><ShadowMapSize>1024</ShadowMapSize><DepthBias>50000</DepthBias></ShadowCameraComponent>
</Actor>)");
        WriteAll("world.xml", kWorld);
        world = std::make_unique<LoadedWorld>("world.xml", true);
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(world->loaded) << world->logic->GetLastLoadError();
        Engine::SetGlobal(std::make_shared<SaveTestEngine>(world->renderer, world->logic));
        // The menus are picked out of the view's screen elements by type. The pointers do not own
        // them and are valid only while the view keeps those elements.
        for (const auto& element : world->view->GetScreenElements()) {
            if (auto* menu = dynamic_cast<ActorMenuUI*>(element.get()))
                actorMenu = menu;
            if (auto* menu = dynamic_cast<AnimMenuUI*>(element.get()))
                playerMenu = menu;
        }
        // One frame is drawn before the sections are opened, so that both windows have been
        // submitted once. The fields typed into later sit inside these sections.
        gui.Frame(draw);
        gui.SetOpen("Actor Menu", {"Fog"}, true);
        gui.SetOpen("Actor Menu", {"Actors"}, true);
    }

    ~WorldSaveTest() override
    {
        // The global engine shares the renderer and the logic, so it has to go first for
        // world.reset() to release the last fixture references. Resetting the world here also
        // means it goes before the gui and event manager members.
        Engine::SetGlobal(nullptr);
        world.reset();
        fs::current_path(previous);
    }

    // A frame of both menus, each in a window large enough to show everything.
    void DrawMenus()
    {
        // The windows sit side by side, covering x from 0 to 700 and from 700 to 1400, so neither
        // covers the other's widgets.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 1000));
        actorMenu->OnRender(GameTimerDelta{}, nullptr);
        ImGui::SetNextWindowPos(ImVec2(700, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 1000));
        playerMenu->OnRender(GameTimerDelta{}, nullptr);
    }

    void InActorMenu(std::initializer_list<ImGuiDriver::IdPart> path, const std::string& text)
    {
        gui.Type(ImGuiDriver::Id("Actor Menu", path), text, draw);
    }
    // Types the actor's id into the menu's id field, then draws one more frame so the menu has
    // taken up the new selection before a test edits its fields. The named actor must exist.
    void SelectActor(const std::string& name)
    {
        InActorMenu({"ActID"}, std::to_string(world->Named(name)->GetId()));
        gui.Frame(draw);
    }
    // Opens the ship's track with its translation keys; its widgets live under the track.
    const void* OpenShipTrack()
    {
        // ImGui derives a widget's id from its label, so this text has to match the menu's header
        // character for character, including the actor's current id.
        const std::string header = "Actor " + std::to_string(world->Named("Ship")->GetId()) + " Ship channel";
        gui.SetOpen("Player Menu", {header.c_str()}, true);
        // The track's address is part of the id path of everything below the header, so it is
        // returned for callers to start their own paths with.
        const void* track = &world->TrackOf("Ship");
        gui.SetOpen("Player Menu", {track, "Translation channels"}, true);
        gui.Frame(draw);
        return track;
    }
    void InPlayerMenu(std::initializer_list<ImGuiDriver::IdPart> path, const std::string& text)
    {
        gui.Type(ImGuiDriver::Id("Player Menu", path), text, draw);
    }

    fs::path folder = fs::path(ENGINE_TEST_OUTPUT_DIR) / "world-save";
    fs::path previous;
    // Declared before world, so it is constructed before any logic exists and destroyed after the
    // last one.
    EventManager events{"Save Event Mgr", true};
    std::unique_ptr<LoadedWorld> world;
    ActorMenuUI* actorMenu = nullptr;
    AnimMenuUI* playerMenu = nullptr;
    ImGuiDriver gui{fs::path(ENGINE_TEST_OUTPUT_DIR) / "world-save-frame.txt"};
    std::function<void()> draw = [this] { DrawMenus(); };
};

TEST_F(WorldSaveTest, SavedEditsLoadBackAsTheWorldTheMenusShowedAndTheRestOfTheFileStays)
{
    SelectActor("Rock");
    // Index 0 is the x component: the rock goes from x 0.1 to 2.5, while y and z keep the values
    // checked in the saved text below.
    InActorMenu({"Tr", 0}, "2.5");
    SelectActor("Eye");
    InActorMenu({"Fov"}, "75");
    SelectActor("Lamp");
    InActorMenu({"Range"}, "8");
    InActorMenu({"Depth bias"}, "20000");
    InActorMenu({"Fog Start At"}, "3.5");
    InActorMenu({"Background Color", "##Y"}, "0.75");
    // The second key's time moves away from the rotation key it shared a keyframe with.
    const void* track = OpenShipTrack();
    // Key 1 is the keyframe from the file, since key 0 is the start key. Its z becomes -1.5 and
    // its time goes from 4 to 6, while the rotation stays at 4, so the save has to keep two
    // separate times where the file had one keyframe.
    InPlayerMenu({track, "Translation channels", 1, "Trc 1", 2}, "-1.5");
    InPlayerMenu({track, "Translation channels", 1, "T Time Point"}, "6");
    // A start key: the ship's placement in the file.
    InPlayerMenu({track, "Translation channels", 0, "Trc 0", 1}, "0.5");

    // A successful save reports on standard output and a failed one on standard error, so each
    // test captures the stream it expects.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(world->view->SaveWorld());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Saved world.xml"), std::string::npos) << said;
    EXPECT_EQ(ReadAll("world.xml.bak"), kWorld) << "the previous version is kept";

    const std::string saved = ReadAll("world.xml");
    // Besides the foreign content, the list checks that an edit stays narrow: the rock's position
    // has the new x, and its rotation element right beside it is unchanged.
    for (const char* kept :
         {"<!-- Tuned by hand: keep this comment. -->",
          "<Notes keep=\"yes\">hand-written notes the engine does not read</Notes>",
          "<!-- the rock sits on the left -->", "colour=\"grey\"", "<Unknown a=\"1\"/>",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<Position x=\"2.5\" y=\"0\" z=\"-3\"/>",
          "<YawPitchRoll x=\"17\" y=\"0\" z=\"0\"/>", "<Camera><SelectName>Eye</SelectName></Camera>"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in:\n" << saved;
    EXPECT_LT(saved.find("<Notes"), saved.find("<Actors>")) << "elements keep their order";

    // A fresh logic reading the saved file builds the world the menus showed (both animations
    // applied at time 0).
    const LoadedWorld fresh("world.xml", false);
    // ASSERT stops the test here, because everything below dereferences actors and components of
    // the fresh world.
    ASSERT_TRUE(fresh.loaded) << fresh.logic->GetLastLoadError() << "\n" << saved;
    world->logic->GetAnimationPlayer()->Update(GameTimerDelta{});
    fresh.logic->GetAnimationPlayer()->Update(GameTimerDelta{});
    EXPECT_EQ(fresh.Of<TransformComponent>("Ship")->GetPosition().y, 0.5f);
    for (const char* name : {"Rock", "Eye", "Lamp", "Ship"}) {
        SCOPED_TRACE(name);
        const XMFLOAT4X4& live = world->Of<TransformComponent>(name)->GetWorld();
        const XMFLOAT4X4& read = fresh.Of<TransformComponent>(name)->GetWorld();
        // Walks the 4x4 matrix as 16 numbers, row i / 4 and column i % 4; i = 7 is m[1][3]. The
        // small tolerance leaves room for rounding in the matrix arithmetic.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(read.m[i / 4][i % 4], live.m[i / 4][i % 4], 1e-6f) << "element " << i;
    }
    EXPECT_EQ(fresh.Of<TransformComponent>("Rock")->GetPosition().x, 2.5f);
    // Compared with the live camera instead of the typed 75, so the check does not depend on the
    // unit GetFov returns. The near plane was not edited and must still be 0.5.
    EXPECT_EQ(fresh.Of<CameraComponent>("Eye")->GetFov(), world->Of<CameraComponent>("Eye")->GetFov());
    EXPECT_EQ(fresh.Of<CameraComponent>("Eye")->GetNear(), 0.5f);
    const LightProps& light = fresh.Of<LightComponent>("Lamp")->GetLightNode()->GetLightProps();
    const LightProps& liveLight = world->Of<LightComponent>("Lamp")->GetLightNode()->GetLightProps();
    // Compares raw bytes, so even a difference in the last bit of one float fails, and so does a
    // field that the checks below do not name.
    EXPECT_EQ(std::memcmp(&light, &liveLight, sizeof(LightProps)), 0) << "every light value reads back";
    EXPECT_EQ(light.range, 8.0f);
    const ShadowProps& shadow = fresh.Of<ShadowCameraComponent>("Lamp")->GetShadowCameraNode()->GetShadowProps();
    EXPECT_EQ(shadow.depthBias, 20000);
    EXPECT_EQ(shadow.width, 1024);

    EXPECT_EQ(fresh.renderer->GetBackgroundColor(), world->renderer->GetBackgroundColor());
    const Scene& liveScene = *world->view->GetScene();
    const Scene& readScene = *fresh.view->GetScene();
    EXPECT_EQ(readScene.GetFogStart(), 3.5f);
    EXPECT_EQ(readScene.GetFogRange(), liveScene.GetFogRange());

    const ActorTrack& liveTrack = world->TrackOf("Ship");
    const ActorTrack& readTrack = fresh.TrackOf("Ship");
    // The sizes are asserted first because the loop and the checks after it index both tracks with
    // the same positions.
    ASSERT_EQ(readTrack.translations.size(), liveTrack.translations.size());
    ASSERT_EQ(readTrack.rotations.size(), liveTrack.rotations.size());
    for (size_t i = 0; i < liveTrack.translations.size(); ++i) {
        EXPECT_EQ(readTrack.translations[i].time, liveTrack.translations[i].time) << i;
        // 12 bytes are the three 4-byte floats of a translation, compared bit for bit.
        EXPECT_EQ(std::memcmp(&readTrack.translations[i].value, &liveTrack.translations[i].value, 12), 0) << i;
    }
    EXPECT_EQ(readTrack.translations[1].time, 6.0f);
    EXPECT_EQ(readTrack.rotations[1].time, 4.0f) << "the rotation key kept its own time";
    EXPECT_NEAR(readTrack.rotations[1].value.y, liveTrack.rotations[1].value.y, 1e-6f);
}

TEST_F(WorldSaveTest, ASaveThatCannotBeWrittenLeavesTheFileAndItsBackupAsTheyWere)
{
    WriteAll("world.xml.bak", "an older backup");
    // Each case blocks one step of the save with spoil, undoes that with mend, and names the
    // reason the error text must contain. The folders take the names of the temporary files for
    // the world and for its backup.
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* why;
    } cases[] = {
        {"read-only file", [] { fs::permissions("world.xml", fs::perms::owner_read | fs::perms::group_read); },
         [] { fs::permissions("world.xml", fs::perms::owner_read | fs::perms::owner_write); }, "is read-only"},
        // A folder where the temporary file must go: no file can be created there (even by root).
        {"no room for the temporary file", [] { fs::create_directory("world.xml.saving"); },
         [] { fs::remove("world.xml.saving"); }, "cannot create"},
        {"no room for the backup", [] { fs::create_directory("world.xml.bak.saving"); },
         [] { fs::remove("world.xml.bak.saving"); }, "the previous version could not be kept"},
    };
    SelectActor("Rock");
    InActorMenu({"Tr", 0}, "2.5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(world->view->SaveWorld());
        const std::string said = testing::internal::GetCapturedStderr();
        // Mending comes before the checks, so the next case starts from a normal folder even when
        // an expectation here fails.
        c.mend();
        EXPECT_NE(said.find("Nothing saved"), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(ReadAll("world.xml"), kWorld);
        EXPECT_EQ(ReadAll("world.xml.bak"), "an older backup");
        // No half-written temporary file may stay behind.
        EXPECT_FALSE(fs::exists("world.xml.saving") && fs::is_regular_file("world.xml.saving"));
    }
    testing::internal::CaptureStdout();
    // Three failed saves in a row must not have dropped the pending edit or marked it as saved.
    EXPECT_TRUE(world->view->SaveWorld()) << "the edits are still there to save";
    testing::internal::GetCapturedStdout();
}

TEST_F(WorldSaveTest, NothingIsSavedOverTheUsersOwnEditOrWhileAValueIsBeingTyped)
{
    SelectActor("Rock");
    InActorMenu({"Tr", 0}, "2.5");

    // A field with keyboard focus: the value typed so far is not in the world yet.
    auto typing = [this] {
        DrawMenus();
        ImGui::Begin("Typing");
        // Static, so the text buffer lives on between the frames that draw this lambda.
        static char text[8] = "";
        ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##value", text, sizeof(text));
        ImGui::End();
    };
    // ImGui carries out a keyboard focus request on the following frame, so the first call asks
    // for focus and the second makes the field active.
    gui.Frame(typing);
    gui.Frame(typing);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(world->view->SaveWorld());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("a menu field is being edited"), std::string::npos);
    // These frames no longer submit the field, so ImGui releases it. Otherwise the next refusal
    // would come from the typing and not from the changed file.
    gui.Frame(draw);
    gui.Frame(draw);

    // The user edited the file in an editor after the world was built from it.
    const std::string edited = std::string(kWorld) + "<!-- the user's edit -->\n";
    // The added comment changes the bytes but keeps the XML well formed, so the same file can
    // still be loaded further down.
    WriteAll("world.xml", edited);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(world->view->SaveWorld());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has changed on disk"), std::string::npos);
    EXPECT_EQ(ReadAll("world.xml"), edited);
    // Both refusals came before any backup was made.
    EXPECT_FALSE(fs::exists("world.xml.bak"));

    // Without the debug UI there is nothing to save.
    const LoadedWorld plain("world.xml", false);
    EXPECT_FALSE(plain.view->GetWorldEdits());
    EXPECT_FALSE(plain.view->SaveWorld());
}

TEST_F(WorldSaveTest, AReloadKeepsTheActorMenusSelectionByIdAndShowsTheNewValues)
{
    SelectActor("Rock");
    const int32_t rockId = actorMenu->GetActorId();
    EXPECT_NEAR(actorMenu->GetYawPitchRoll().x, 17.0f, 1e-3f);

    std::string turned = kWorld;
    // The 6 replaced characters are x="17", which occurs once in kWorld, as the rock's yaw.
    turned.replace(turned.find(R"(x="17")"), 6, R"(x="45")");
    WriteAll("world.xml", turned);
    testing::internal::CaptureStdout();
    const bool turnedLoads = world->logic->ReloadWorld();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(turnedLoads);
    // The menu picks up the rebuilt actor while drawing, so a frame is needed before its values
    // are read.
    gui.Frame(draw);
    EXPECT_EQ(actorMenu->GetActorId(), rockId);
    EXPECT_TRUE(actorMenu->HasTransform());
    EXPECT_NEAR(actorMenu->GetYawPitchRoll().x, 45.0f, 1e-3f) << "read from the rebuilt actor";

    // The rock gone from the file: the selection finds no actor and the transform section hides.
    std::string without = kWorld;
    const size_t rock = without.find("    <Actor name=\"Rock\"");
    // "</Actor>" has 8 characters and the ninth is the line break, so the element goes together
    // with its whole last line. The search starts at the rock, so it finds the rock's own closing
    // tag.
    without.erase(rock, without.find("</Actor>", rock) + 9 - rock);
    WriteAll("world.xml", without);
    testing::internal::CaptureStdout();
    const bool withoutLoads = world->logic->ReloadWorld();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(withoutLoads);
    gui.Frame(draw);
    EXPECT_EQ(actorMenu->GetActorId(), rockId);
    // Also shows that none of the remaining actors was given the rock's id in the reload.
    EXPECT_FALSE(actorMenu->HasTransform());
}

TEST(WorldSaveNumbers, NumbersAreWrittenSoThatTheyReadBackAsTheSameFloats)
{
    // The values cover a fraction without an exact binary form, a tiny one, the largest finite
    // float and zero. 16777217 is one above 2 to the 24th, which a float cannot hold, so the
    // literal is already rounded to 16777216 and that is what must read back.
    for (float value : {0.1f, 1.0f / 3.0f, -2.5f, 1e-8f, 123456.79f, 3.4028235e38f, 0.0f, 16777217.0f}) {
        const std::string text = FloatText(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(FloatText(0.1f), "0.1") << "the shortest form";
    // Angles: the readers multiply the degrees by their constant.
    constexpr float k = 0.017453292f;
    for (float degrees : {17.0f, -90.0f, 169.233f, 0.3f, 359.99f, 1e-3f}) {
        const float radians = degrees * k;
        const std::string text = DegreesText(radians, k);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr) * k, radians) << degrees << " as " << text;
    }
    // The shortest text is wanted for angles too: 17 * k comes back as "17", not as a long decimal
    // close to it.
    EXPECT_EQ(DegreesText(17.0f * k, k), "17");
}

} // namespace
