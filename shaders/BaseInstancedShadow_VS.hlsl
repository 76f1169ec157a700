// Depth of instanced static meshes seen from the shadow camera.
#include "PassData.hlsli"

float4 main(VertexInput input, uint instanceId : SV_InstanceID) : SV_Position
{
    const float4 world = mul(LoadInstance(instanceId).WorldT, float4(input.Position, 1.0f));
    return mul(world, ViewProjection);
}
