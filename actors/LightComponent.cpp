/*
 * Turns the Light element into a LightNode and keeps that node informed of movement. InitNode
 * gathers the properties and builds the node, AttachNode hangs it under the base node, and
 * UpdateNode flags it on ticks in which the base class copied a new transform.
 */
#include "actors/LightComponent.h"

#include "actors/XmlValueReaders.h"
#include "scene/LightNode.h"

#include <cstring>

using namespace DirectX;

namespace {

// The light kind named by the Light element's type attribute (exact, case-sensitive);
// every other text, and no attribute, means a directional light.
int32_t LightTypeFromName(const char* name)
{
    struct NamedType {
        const char* name;
        LightType type;
    };
    static constexpr NamedType kTypes[] = {
        {"PointLight", LightType_Point},
        {"SpotLight", LightType_Spot},
    };
    // The name must not be null; pugixml returns an empty string for a missing attribute, which
    // matches no entry. "pointlight" matches none either and ends up directional.
    for (const NamedType& entry : kTypes) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.type;
    }
    return LightType_Directional;
}

} // namespace

const std::string& LightComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool LightComponent::InitNode(pugi::xml_node element)
{
    const pugi::xml_node light = element.child("Light");
    if (!light)
        return false;

    LightProps props;
    props.type = LightTypeFromName(light.attribute("type").value());
    ReadXmlColor(light.child("Strength"), props.strength);
    // Attribute values that are not numbers give their leading number, or 0.
    const pugi::xml_node attenuation = light.child("Attenuation");
    // A missing Attenuation or Shape is a null pugixml handle whose attributes read as the given
    // default, so these values become 0 and the component is still accepted.
    props.attenuation =
        XMFLOAT3(attenuation.attribute("const").as_float(0.0f), attenuation.attribute("linear").as_float(0.0f),
                 attenuation.attribute("exp").as_float(0.0f));
    const pugi::xml_node shape = light.child("Shape");
    props.range = shape.attribute("range").as_float(0.0f);
    props.spot = shape.attribute("spot").as_float(0.0f);
    ReadXmlColor(light.child("Ambient"), props.ambient);

    // Identity keeps the light exactly at the base node, which carries the actor's placement.
    lightNode = std::make_shared<LightNode>("LightNode", XMMatrixIdentity(), props);
    return true;
}

void LightComponent::AttachNode()
{
    AttachOwnNode(lightNode);
}

void LightComponent::UpdateNode(const GameTimerDelta&)
{
    if (transformSynced && lightNode)
        lightNode->AddDirtyFlags(DirtyFlags_LightChanged);
}
