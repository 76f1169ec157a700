// libFuzzer entry point for actor description files: the factory builds an actor from the
// input with a world entry's overrides, modifies it and takes it apart. A bad description
// must give no actor or a value error that names the bad value, never anything else.
#include "actors/Actor.h"
#include "actors/ActorFactory.h"
#include "actors/XmlValueReaders.h"
#include "events/EventManager.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {
const char* const kOverrides = "<Actor name=\"Fuzzed\"><TransformComponent><Position x=\"1\" y=\"2\" z=\"3\"/>"
                               "</TransformComponent></Actor>";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kelvane-fuzz-actor-" + std::to_string(getpid()) + ".xml";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    EventManager events("Fuzz Event Mgr", true);
    ActorFactory factory;
    pugi::xml_document overrides;
    overrides.load_string(kOverrides);
    std::shared_ptr<Actor> actor;
    try {
        actor = factory.CreateActor(path, overrides.first_child(), nullptr, 0);
        if (actor) {
            pugi::xml_document modification;
            modification.load_buffer(data, size);
            factory.ModifyActor(actor, modification.first_child());
        }
    } catch (const XmlValueError&) {
    } catch (const XmlRangeError&) {
    }
    // A modification that stops at a bad value leaves the actor whole; it is taken apart as
    // its owner, the logic, would at the end (actor and components hold each other).
    if (actor)
        actor->Destroy();
    events.Update();
    return 0;
}
