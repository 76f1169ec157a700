#pragma once
// Base of the components that give an actor a presence in the scene graph (meshes, skinned
// meshes, cameras, lights, shadow cameras). Each owns one plain base node that follows the
// actor's TransformComponent and hangs its own node (or node tree) under it. Nodes reach the
// scene only through events: New when post-initialised (queued), Modified whenever a new
// transform is copied into the base node (triggered), Destroy from the destructor (queued).

#include "actors/ActorComponent.h"

#include <DirectXMath.h>

#include <cstdint>
#include <memory>

class SceneNode;

class BaseSceneNodeComponent : public ActorComponent {
public:
    // Registers EvtData_New_Scene_Component in the event type registry (once per process).
    void RegisterEventTypes() override;
    // Queues EvtData_Destroy_Scene_Component for the base node (when Init made one).
    ~BaseSceneNodeComponent() override;
    // Creates a fresh base node "NoName", then reads the component's own XML (InitNode).
    bool Init(pugi::xml_node element) override;
    // Names and places the base node, attaches the own node, queues the New event.
    void PostInit() override;
    // Follows the transform (announcing a change with the Modified event), then UpdateNode.
    void Update(const GameTimerDelta& timing) override;
    void OnChanged() override {}
    std::shared_ptr<ActorComponent> Reserved() override { return {}; }

    virtual std::shared_ptr<SceneNode> GetSceneNode() const { return baseNode; }

protected:
    // Reads the component's own XML and creates its own node; false rejects the component.
    virtual bool InitNode(pugi::xml_node element) = 0;
    // Names the base node and attaches the own node under it (AttachOwnNode).
    virtual void AttachNode() = 0;
    // Per-tick work of the concrete component, after the transform follow-up.
    virtual void UpdateNode(const GameTimerDelta& timing) = 0;

    // Renames the base node to "<actor name>-<component name>" and adds `own` (may be empty)
    // as its child.
    void AttachOwnNode(const std::shared_ptr<SceneNode>& own);

    // True during a tick in which Update copied a new transform into the base node.
    bool transformSynced = false;
    std::shared_ptr<SceneNode> baseNode;
    // The TransformComponent version last copied.
    uint32_t seenVersion = 0;

private:
    // Sets the base node's ToParent to `world` and FromParent to its inverse.
    void PlaceBaseNode(const DirectX::XMFLOAT4X4& world);

    // Kept from Init: the destructor cannot ask the (then destroyed) concrete class.
    ComponentId announcedId = 0;
};
