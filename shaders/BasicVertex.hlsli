// Vertex stage of the non-instanced lit effects: MatricesCB and the transform to view,
// clip and shadow-map space.
#ifndef BASIC_VERTEX_HLSLI
#define BASIC_VERTEX_HLSLI

#include "Common.hlsli"

// 320 bytes. The first matrix is Worldᵀ for static meshes and World for skinned ones
// (define WORLD_STORED_TRANSPOSED for the former).
cbuffer MatricesCB : register(b0)
{
    row_major float4x4 World;
    row_major float4x4 WorldView;
    row_major float4x4 InvWorldViewT;
    row_major float4x4 WorldViewProjection;
    row_major float4x4 ShadowTransformT; // the shadow transform, stored transposed
};

float4 ToWorld(float4 position)
{
#ifdef WORLD_STORED_TRANSPOSED
    return mul(World, position);
#else
    return mul(position, World);
#endif
}

PixelInput BasicVertex(SkinnedVertex v, float2 texCoord)
{
    PixelInput output;
    output.Position = mul(v.Position, WorldViewProjection);
    output.PositionVS = mul(v.Position, WorldView).xyz;
    output.NormalVS = mul(v.Normal, (float3x3)InvWorldViewT);
    output.TangentVS = mul(v.Tangent, (float3x3)WorldView);
    output.BitangentVS = mul(v.Bitangent, (float3x3)WorldView);
    output.TexCoord = texCoord;
    output.ShadowCoord = mul(ShadowTransformT, ToWorld(v.Position));
    return output;
}

#endif
