// Depth of instanced skinned meshes seen from the shadow camera.
#include "PassData.hlsli"
#include "Skinning.hlsli"

float4 main(VertexInput input, uint instanceId : SV_InstanceID) : SV_Position
{
    const float4 world = mul(LoadInstance(instanceId).WorldT, Skin(input).Position);
    return mul(world, ViewProjection);
}
