/*
 * Turns a light's root-space matrix and properties into the records the shaders read. Each Make
 * function takes position and direction out of toRoot, multiplies them by the view for the VS
 * fields and copies the remaining properties. LightManager calls them when a light is registered
 * and again on every Update.
 */
#include "scene/LightNode.h"

using namespace DirectX;

namespace {
XMFLOAT4 Row(const XMFLOAT4X4& m, int row)
{
    return XMFLOAT4(m.m[row][0], m.m[row][1], m.m[row][2], m.m[row][3]);
}

// With w = 1 the view's translation applies. For a view that only moves by (0, 0, -5), position
// (1, 2, 3, 1) becomes (1, 2, -2, 1), while a direction (0, 0, 1, 0) stays as it is.
XMFLOAT4 Position(const XMFLOAT4X4& toRoot)
{
    return XMFLOAT4(toRoot._41, toRoot._42, toRoot._43, 1.0f);
}

XMFLOAT4 TimesView(const XMFLOAT4& v, FXMMATRIX view)
{
    XMFLOAT4 out;
    XMStoreFloat4(&out, XMVector4Transform(XMLoadFloat4(&v), view));
    return out;
}

XMFLOAT4 Color(const LightProps& light)
{
    return XMFLOAT4(light.strength.x, light.strength.y, light.strength.z, 1.0f);
}
} // namespace

DirectionalLightRecord MakeDirectionalLightRecord(const XMFLOAT4X4& toRoot, const LightProps& light, FXMMATRIX view)
{
    DirectionalLightRecord record{};
    // Row 2 is taken without normalising, so any scale in toRoot also scales the direction. Its w
    // is 0 for an affine matrix, which keeps the view's translation out of DirectionVS.
    record.DirectionWS = Row(toRoot, 2);
    record.DirectionVS = TimesView(record.DirectionWS, view);
    record.Color = Color(light);
    record.Ambient = light.ambient;
    return record;
}

PointLightRecord MakePointLightRecord(const XMFLOAT4X4& toRoot, const LightProps& light, FXMMATRIX view)
{
    PointLightRecord record{};
    record.PositionWS = Position(toRoot);
    record.PositionVS = TimesView(record.PositionWS, view);
    record.Color = Color(light);
    record.ConstantAttenuation = light.attenuation.x;
    record.LinearAttenuation = light.attenuation.y;
    record.QuadraticAttenuation = light.attenuation.z;
    record.Ambient = light.ambient;
    return record;
}

SpotLightRecord MakeSpotLightRecord(const XMFLOAT4X4& toRoot, const LightProps& light, FXMMATRIX view)
{
    // The empty braces zero the fields without a default, and the padding keeps its own zero, so
    // no record carries stray values.
    SpotLightRecord record{};
    record.PositionWS = Position(toRoot);
    record.PositionVS = TimesView(record.PositionWS, view);
    record.DirectionWS = Row(toRoot, 2);
    record.DirectionVS = TimesView(record.DirectionWS, view);
    record.Color = Color(light);
    record.SpotAngle = light.spot;
    record.ConstantAttenuation = light.attenuation.x;
    record.LinearAttenuation = light.attenuation.y;
    record.QuadraticAttenuation = light.attenuation.z;
    record.Ambient = light.ambient;
    return record;
}

LightNode::LightNode(std::string name, FXMMATRIX toParent, const LightProps& properties)
    : SceneNode(std::move(name), toParent)
    , lightProps(properties)
{}

// Reads the ToRoot stored in the node, so the record is only as current as the last update of that
// matrix.
SpotLightRecord LightNode::GetSpotLightRecord(FXMMATRIX view) const
{
    return MakeSpotLightRecord(props.ToRoot, lightProps, view);
}
