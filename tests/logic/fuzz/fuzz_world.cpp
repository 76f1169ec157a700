// libFuzzer entry point for world files: the logic loads the input as its main menu world
// (actors from the demo's actor descriptions, their overrides and the actor animations), then
// runs a few ticks and destroys everything. Bad files must give false or a skipped actor.
#include "actors/ActorFactory.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Actor resources such as "data/actors/marker.xml" resolve against the demo's data.
    std::filesystem::current_path(ENGINE_SOURCE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kelvane-fuzz-world-" + std::to_string(getpid()) + ".xml";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    EventManager events("Fuzz Event Mgr", true);
    auto logic = std::make_shared<BaseEngineLogic>();
    logic->SetActorFactory(logic->CreateActorFactory());
    if (logic->LoadGame(path)) {
        GameTimerDelta step{16'000'000, 0};
        for (int tick = 0; tick < 3; ++tick) {
            step.totalTime += step.deltaTime;
            events.Update();
            logic->OnUpdate(step);
        }
    }
    logic.reset();
    events.Update();
    return 0;
}
