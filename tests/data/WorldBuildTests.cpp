// Builds both demo worlds through the real game logic, actor factory and components, with a
// Direct3D 12 renderer for the model uploads: every entry becomes an actor with every
// component its description and overrides name, except what can never be built here (the
// particle component needs a particle world, which this program never creates).

#include "actors/Actor.h"
#include "actors/ActorComponent.h"
#include "actors/ActorFactory.h"
#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "render/D3DRenderer12.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>

namespace {

const std::string ParticleComponentName = "ParticleComponent";

// Entries that must not build: their description holds a particle component.
const std::set<std::string> AbandonedActors = {"Ball"};

class TestEngine : public Engine {
public:
    void UseRenderer(std::shared_ptr<IRenderer> newRenderer) { renderer = std::move(newRenderer); }
};

pugi::xml_node ActorsOf(const pugi::xml_document& world)
{
    if (const auto actors = world.child("World").child("Actors"))
        return actors;
    return world.child("Actors");
}

// Entry name -> the component names its description and its override element give it.
std::map<std::string, std::set<std::string>> ExpectedComponents(const char* worldFile)
{
    pugi::xml_document world;
    EXPECT_TRUE(world.load_file(worldFile)) << worldFile;
    std::map<std::string, std::set<std::string>> expected;
    for (const pugi::xml_node entry : ActorsOf(world).children()) {
        std::set<std::string>& components = expected[entry.attribute("name").value()];
        pugi::xml_document description;
        EXPECT_TRUE(description.load_file(entry.attribute("resource").value()));
        for (const pugi::xml_node component : description.child("Actor").children())
            components.insert(component.name());
        for (const pugi::xml_node component : entry.children())
            if (component.name() != ParticleComponentName)
                components.insert(component.name());
    }
    return expected;
}

class WorldBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplicationOptions options;
        window = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, options));
        ASSERT_NE(window, nullptr);
        auto renderer = std::make_shared<D3DRenderer12>();
        ASSERT_TRUE(renderer->Initialize(window));
        engine->UseRenderer(renderer);
        Engine::SetGlobal(engine);
    }

    void TearDown() override { Engine::SetGlobal(nullptr); }

    void CheckWorld(BaseEngineLogic& logic, const char* worldFile)
    {
        for (const auto& [name, components] : ExpectedComponents(worldFile)) {
            SCOPED_TRACE(std::string(worldFile) + ": " + name);
            const std::shared_ptr<Actor> actor = logic.GetActorByName(name).lock();
            if (AbandonedActors.count(name)) {
                EXPECT_FALSE(actor) << "a description with a particle component cannot build";
                continue;
            }
            ASSERT_TRUE(actor) << "the actor was not built";
            EXPECT_EQ(actor->GetComponents().size(), components.size());
            for (const std::string& component : components)
                EXPECT_FALSE(actor->GetComponent(component).expired()) << "no " << component;
        }
    }

    EventManager events{"World build test", true};
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
    std::shared_ptr<WindowSurface> window;
};

TEST_F(WorldBuildTest, EveryActorOfBothWorldsBuildsWithAllItsComponents)
{
    BaseEngineLogic logic;
    logic.SetActorFactory(logic.CreateActorFactory());
    logic.SetQuitRequest([](int) { FAIL() << "main_menu.xml did not load"; });
    // The first tick creates the human view and loads the main menu world into it.
    logic.OnUpdate(GameTimerDelta{16'000'000, 16'000'000});
    ASSERT_EQ(logic.GetViews().size(), 1u);
    CheckWorld(logic, "main_menu.xml");

    ASSERT_TRUE(logic.LoadGame("World.xml", logic.GetViews()[0])) << logic.GetLastLoadError();
    CheckWorld(logic, "World.xml");
    logic.OnUpdate(GameTimerDelta{16'000'000, 32'000'000});
}

} // namespace
