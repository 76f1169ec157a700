/*
 * Turns XML descriptions into actors by hashing each child element's name and running the creator
 * stored under that hash. CreateActor and ModifyActor both build through CreateComponent, which
 * hands over the logic and runs Init, and both set the owner only after the actor has accepted the
 * component. CreateActor then applies overrides, the initial transform and PostInit in that order,
 * so later steps see the results of earlier ones. A failure on the way returns an empty pointer
 * and takes the partial actor apart.
 */
#include "actors/ActorFactory.h"

#include "actors/Actor.h"
#include "actors/AnimationComponent.h"
#include "actors/CameraComponent.h"
#include "actors/EnemyComponent.h"
#include "actors/LightComponent.h"
#include "actors/MeshComponent.h"
#include "actors/OrientationRelationComponent.h"
#include "actors/ParticleComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "actors/TransformComponent.h"
#include "assets/ContentPath.h"
#include "events/Events.h"
#include "events/IEventManager.h"

#include <filesystem>
#include <iostream>

ActorFactory::ActorFactory()
{
    // Each class registers under its sk_Name, which is therefore also the XML element name that
    // selects it. CreateActor fails on an element whose name has no creator.
    RegisterCreator<TransformComponent>();
    RegisterCreator<MeshComponent>();
    RegisterCreator<ParticleComponent>();
    RegisterCreator<OrientationRelationComponent>();
    RegisterCreator<EnemyComponent>();
    RegisterCreator<CameraComponent>();
    RegisterCreator<ShadowCameraComponent>();
    RegisterCreator<LightComponent>();
    RegisterCreator<AnimationComponent>();
}

bool ActorFactory::RegisterCreator(const std::string& name, ComponentCreator creator)
{
    const ComponentId id = ComponentIdFromName(name);
    // The check is on the hash, so a different name with the same 32-bit id is refused as well.
    // Both maps are filled together and keep the same keys.
    if (!creator || creators.count(id))
        return false;
    creators.emplace(id, std::move(creator));
    creatorNames.emplace(id, name);
    return true;
}

std::shared_ptr<ActorComponent> ActorFactory::CreateComponent(pugi::xml_node element)
{
    auto creator = creators.find(ComponentIdFromName(element.name()));
    if (creator == creators.end())
        return {};
    // The shared pointer owns the raw result before Init runs, so a component that rejects its
    // element or throws is freed.
    std::shared_ptr<ActorComponent> component(creator->second());
    // Set first so that Init can reach the logic. The owner is still empty during Init.
    if (component)
        component->SetLogic(owningLogic);
    if (!component || !component->Init(element))
        return {};
    return component;
}

namespace {

// Takes a partly built actor apart unless creation completed: its components hold the actor,
// so dropping the last outside reference alone would leak both.
struct PartialActorCleanup {
    const std::shared_ptr<Actor>& actor;
    bool completed = false;
    ~PartialActorCleanup()
    {
        if (!completed)
            actor->Destroy();
    }
};

} // namespace

std::shared_ptr<Actor> ActorFactory::CreateActor(const std::string& resource, pugi::xml_node overrides,
                                                 const DirectX::XMFLOAT4X4* initialTransform, ActorId requestedId)
{
    // A folder opens like a file, and the size the parser reads of it is enormous.
    if (std::error_code error; std::filesystem::is_directory(resource, error)) {
        std::cerr << resource << ": actor not created: the description cannot be read (it is a folder)\n";
        return {};
    }
    // World files written on Windows may name descriptions with backslashes or another case.
    const std::filesystem::path resolved = ResolveContentPath(resource);
    const std::string file = resolved.empty() ? resource : resolved.string();
    pugi::xml_document document;
    if (const pugi::xml_parse_result parsed = document.load_file(file.c_str()); !parsed) {
        std::cerr << resource << ": actor not created: the description cannot be read (" << parsed.description()
                  << ")\n";
        return {};
    }
    const pugi::xml_node actorElement = document.child("Actor");
    if (!actorElement) {
        std::cerr << resource << ": actor not created: the description has no Actor element\n";
        return {};
    }

    // Only id 0 advances the counter: after 4, a request for 0 gives 5, while a request for 9
    // gives 9 and leaves the counter at 4.
    const ActorId id = requestedId != 0 ? requestedId : ++lastActorId;
    auto actor = std::make_shared<Actor>(id);
    PartialActorCleanup cleanup{actor};
    actor->SetType(actorElement.attribute("type").value());
    actor->SetResource(actorElement.attribute("resource").value());

    for (pugi::xml_node element = actorElement.first_child(); element; element = element.next_sibling()) {
        // Text nodes have an empty name and would otherwise count as an unknown component.
        if (element.type() != pugi::node_element)
            continue;
        std::shared_ptr<ActorComponent> component = CreateComponent(element);
        if (!component) {
            std::cerr << resource << ": actor not created: component element " << element.name()
                      << (creators.count(ComponentIdFromName(element.name())) ? " was rejected by its component"
                                                                              : " names no known component")
                      << '\n';
            return {};
        }
        // For a repeated element the first component stays; the second gets no owner and is freed
        // at the end of this pass.
        if (actor->AddComponent(component))
            component->SetOwner(actor);
    }

    if (overrides)
        ModifyActor(actor, overrides);

    // Coming after the overrides, this placement wins over one they set.
    if (initialTransform) {
        if (auto transform = actor->GetComponent<TransformComponent>().lock())
            transform->SetWorld(*initialTransform);
    }

    // The order is that of the hash map, so a PostInit cannot count on another having run.
    for (const auto& [componentId, component] : actor->GetComponents())
        component->PostInit();

    if (IEventManager* events = IEventManager::Get())
        events->QueueEvent(std::make_shared<EvtData_New_Actor>(id, -1));

    // Must precede the return, which may move from the pointer that the cleanup refers to.
    cleanup.completed = true;
    return actor;
}

void ActorFactory::ModifyActor(const std::shared_ptr<Actor>& actor, pugi::xml_node overrides)
{
    if (!actor)
        return;
    // A missing attribute keeps the current name, while an empty one clears it.
    if (pugi::xml_attribute name = overrides.attribute("name"))
        actor->SetName(name.value());

    for (pugi::xml_node element = overrides.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        const ComponentId id = ComponentIdFromName(element.name());
        if (auto existing = actor->GetComponent(id).lock()) {
            existing->Init(element);
            existing->OnChanged();
        } else if (std::shared_ptr<ActorComponent> component = CreateComponent(element)) {
            if (actor->AddComponent(component))
                component->SetOwner(actor);
        }
    }
}
