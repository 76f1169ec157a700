// Vertex stage of the instanced lit effects: one instance record per drawn instance.
#ifndef INSTANCED_VERTEX_HLSLI
#define INSTANCED_VERTEX_HLSLI

#define PASS_WITH_SHADOW_TRANSFORM
#include "PassData.hlsli"

PixelInput InstancedVertex(SkinnedVertex v, float2 texCoord, InstanceData instance)
{
    const float4 world = mul(instance.WorldT, v.Position);
    // Normals by the inverse transpose of ToRoot; as a row vector that is mul(InverseWorld, n).
    const float3 normal = mul((float3x3)instance.InverseWorld, v.Normal);
    const float3 tangent = mul((float3x3)instance.WorldT, v.Tangent);
    const float3 bitangent = mul((float3x3)instance.WorldT, v.Bitangent);

    PixelInput output;
    output.Position = mul(world, ViewProjection);
    output.PositionVS = mul(world, View).xyz;
    output.NormalVS = mul(normal, (float3x3)InvViewT);
    output.TangentVS = mul(tangent, (float3x3)View);
    output.BitangentVS = mul(bitangent, (float3x3)View);
    output.TexCoord = texCoord;
    output.ShadowCoord = mul(ShadowTransformT, world);
    return output;
}

#endif
