/*
 * Gives a component its own scene node, keeps that node at the actor's transform and announces it
 * through events. Init creates the node before the derived class reads its element in InitNode;
 * PostInit, which needs both node and owner, names, places and attaches it. Update then copies the
 * transform only when its version has grown.
 */
#include "actors/BaseSceneNodeComponent.h"

#include "actors/Actor.h"
#include "actors/TransformComponent.h"
#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "events/IEventManager.h"
#include "scene/SceneNode.h"

#include <mutex>

using namespace DirectX;

void BaseSceneNodeComponent::RegisterEventTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterEventType<EvtData_New_Scene_Component>(); });
}

BaseSceneNodeComponent::~BaseSceneNodeComponent()
{
    if (!baseNode)
        return;
    if (IEventManager* events = IEventManager::Get())
        events->QueueEvent(
            std::make_shared<EvtData_Destroy_Scene_Component>(owner ? owner->GetId() : 0, announcedId, baseNode));
}

bool BaseSceneNodeComponent::Init(pugi::xml_node element)
{
    RegisterEventTypes();
    // Kept for the destructor, where a virtual GetComponentId call would no longer reach the
    // derived class.
    announcedId = GetComponentId();
    baseNode = std::make_shared<SceneNode>("NoName", nullptr);
    return InitNode(element);
}

void BaseSceneNodeComponent::PostInit()
{
    if (!owner || !baseNode)
        return;
    baseNode->SetName(owner->GetName());
    // seenVersion stays 0, so the first Update copies again and announces the placement.
    if (const auto transform = owner->GetComponent<TransformComponent>().lock())
        PlaceBaseNode(transform->GetWorld());
    AttachNode();
    if (IEventManager* events = IEventManager::Get())
        events->QueueEvent(std::make_shared<EvtData_New_Scene_Component>(owner->GetId(), GetComponentId(), baseNode));
}

void BaseSceneNodeComponent::Update(const GameTimerDelta& timing)
{
    transformSynced = false;
    // An actor without a transform has nothing to follow; the node keeps its placement.
    const TransformComponent* transform = owner ? owner->FindComponent<TransformComponent>() : nullptr;
    // One copy covers several changes: with 3 seen and the transform at 5, the node is placed once
    // and 5 is remembered, so the next tick copies nothing unless the version grows again.
    if (transform && baseNode && transform->GetVersion() > seenVersion) {
        PlaceBaseNode(transform->GetWorld());
        seenVersion = transform->GetVersion();
        transformSynced = true;
        if (IEventManager* events = IEventManager::Get())
            events->TriggerEvent(
                std::make_shared<EvtData_Modified_Scene_Component>(owner->GetId(), GetComponentId(), baseNode));
    }
    // Runs in every tick, moved or not, and after the copy, so the derived class finds the node in
    // place and transformSynced up to date.
    UpdateNode(timing);
}

void BaseSceneNodeComponent::AttachOwnNode(const std::shared_ptr<SceneNode>& own)
{
    if (!baseNode)
        return;
    // Replaces the plain actor name from PostInit: an actor Crate with an AnimationComponent gives
    // Crate-AnimationComponent.
    baseNode->SetName((owner ? owner->GetName() : std::string("NoName")) + "-" + GetName());
    if (own)
        baseNode->AddChild(own);
}

void BaseSceneNodeComponent::PlaceBaseNode(const XMFLOAT4X4& world)
{
    XMFLOAT4X4 inverse;
    XMStoreFloat4x4(&inverse, XMMatrixInverse(nullptr, XMLoadFloat4x4(&world)));
    baseNode->SetTransform(&world, &inverse);
}
