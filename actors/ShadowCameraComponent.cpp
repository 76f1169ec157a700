/*
 * Builds the shadow camera node from XML settings and flags it when its placement changes.
 * InitNode looks up the scene group to cover and creates the node, so it must succeed before
 * AttachNode has a node to hand to the base class. UpdateNode then relies on the base class's
 * transformSynced flag to mark the camera as changed.
 */
#include "actors/ShadowCameraComponent.h"

#include "actors/XmlValueReaders.h"
#include "logic/BaseEngineLogic.h"
#include "logic/HumanView.h"
#include "scene/QualifierNode.h"
#include "scene/Scene.h"

#include <iostream>

using namespace DirectX;

namespace {

// Group 0 of the scene of the logic's first human view; empty without one.
std::shared_ptr<SceneNode> FindShadowTarget(BaseEngineLogic* logic)
{
    if (!logic)
        return {};
    // The first view of the human type decides the result: if it has no scene or root, the answer
    // is null and later views are not tried.
    for (const auto& view : logic->GetViews()) {
        if (view->GetType() != kHumanViewType)
            continue;
        const auto human = std::dynamic_pointer_cast<HumanView>(view);
        const std::shared_ptr<Scene> scene = human ? human->GetScene() : nullptr;
        return scene && scene->GetRoot() ? scene->GetRoot()->GetGroupNode(0) : nullptr;
    }
    return {};
}

} // namespace

const std::string& ShadowCameraComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool ShadowCameraComponent::InitNode(pugi::xml_node element)
{
    const ShadowProps defaults;
    // Integers in decimal or with 0x in hexadecimal.
    const int32_t mapSize = element.child("ShadowMapSize").text().as_int(defaults.width);
    // One setting fills both sides, so the map is square.
    shadowProps.width = mapSize;
    shadowProps.height = mapSize;
    shadowProps.depthBias = element.child("DepthBias").text().as_int(defaults.depthBias);
    shadowProps.depthBiasClamp = ReadXmlFloat(element.child("DepthBiasClamp"), defaults.depthBiasClamp);
    shadowProps.slopeScaledDepthBias =
        ReadXmlFloat(element.child("SlopeScaledDepthBias"), defaults.slopeScaledDepthBias);

    // The target is looked up once, here, so the view and its scene must exist before this
    // component is initialised.
    const std::shared_ptr<SceneNode> target = FindShadowTarget(owningLogic);
    if (!target) {
        std::cerr << "ShadowCameraComponent: there is no human view with a scene to cast shadows on\n";
        return false;
    }
    shadowCameraNode = std::make_shared<ShadowCameraNode>(sk_Name, XMMatrixIdentity(), target, shadowProps);
    return true;
}

void ShadowCameraComponent::AttachNode()
{
    AttachOwnNode(shadowCameraNode);
}

void ShadowCameraComponent::UpdateNode(const GameTimerDelta&)
{
    if (transformSynced && shadowCameraNode)
        shadowCameraNode->AddDirtyFlags(DirtyFlags_CameraChanged);
}
