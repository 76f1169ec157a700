// Cost of one logic tick as the number of actors grows. Every actor has a transform and an
// orientation relation to a shared centre actor, the most common pairing in the worlds.

#include "actors/ActorFactory.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes the description files into a scratch folder once and returns their paths.
struct Descriptions {
    std::string centre;
    std::string orbiter;

    Descriptions()
    {
        const auto folder = std::filesystem::temp_directory_path() / "kelvane-logic-bench";
        std::filesystem::create_directories(folder);
        centre = (folder / "centre.xml").string();
        orbiter = (folder / "orbiter.xml").string();
        std::ofstream(centre) << "<Actor><TransformComponent/></Actor>";
        std::ofstream(orbiter) << "<Actor><TransformComponent/><OrientationRelationComponent>"
                                  "<RelateTo>Centre</RelateTo></OrientationRelationComponent></Actor>";
    }
};

void LogicTick(benchmark::State& state)
{
    static const Descriptions files;
    EventManager events("Bench Event Mgr", true);
    BaseEngineLogic logic;
    logic.SetActorFactory(logic.CreateActorFactory());
    logic.ChangeState(LogicState::Running); // running: no world files are loaded by the tick

    pugi::xml_document names;
    pugi::xml_node centreEntry = names.append_child("Actor");
    centreEntry.append_attribute("name") = "Centre";
    logic.CreateActor(files.centre, centreEntry, nullptr, 0);

    const auto actorCount = static_cast<int>(state.range(0));
    for (int i = 0; i < actorCount; ++i) {
        // Spread the actors on a grid so that every one has a direction to the centre.
        pugi::xml_document entry;
        pugi::xml_node transform = entry.append_child("Actor").append_child("TransformComponent");
        pugi::xml_node position = transform.append_child("Position");
        position.append_attribute("x") = static_cast<float>(i % 100) - 49.5f;
        position.append_attribute("y") = static_cast<float>((i / 100) % 100) - 49.5f;
        position.append_attribute("z") = static_cast<float>(i / 10000) + 1.0f;
        logic.CreateActor(files.orbiter, entry.first_child(), nullptr, 0);
    }
    events.Update(); // drop the creation announcements

    const GameTimerDelta tick{16'000'000, 0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        logic.OnUpdate(tick);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;

    // Wall-clock figures per tick and per actor, as plain numbers.
    const double microsecondsPerTick = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["us_per_tick"] = microsecondsPerTick;
    state.counters["us_per_actor"] = microsecondsPerTick / actorCount;
}

BENCHMARK(LogicTick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
