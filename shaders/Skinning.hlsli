// Skinning with the bone block of SkinnedDataCB: four influences per vertex.
#ifndef SKINNING_HLSLI
#define SKINNING_HLSLI

#include "Common.hlsli"

// Bone matrices, then the transposed inverses of the same matrices (for normals).
cbuffer SkinnedDataCB : register(b3)
{
    row_major float4x4 BoneTransforms[MAX_BONES];
    row_major float4x4 BoneNormalTransforms[MAX_BONES];
};

SkinnedVertex Skin(VertexInput input)
{
    const float weights[4] = {input.Weights.x, input.Weights.y, input.Weights.z,
                              1.0f - input.Weights.x - input.Weights.y - input.Weights.z};
    SkinnedVertex v;
    v.Position = 0.0f;
    v.Normal = 0.0f;
    v.Tangent = 0.0f;
    v.Bitangent = 0.0f;
    const float4 position = float4(input.Position, 1.0f);
    [unroll] for (int i = 0; i < 4; ++i)
    {
        const uint bone = min(input.BoneIndices[i], MAX_BONES - 1);
        const float3x3 normalMatrix = (float3x3)BoneNormalTransforms[bone];
        v.Position += weights[i] * mul(position, BoneTransforms[bone]);
        v.Normal += weights[i] * mul(input.Normal, normalMatrix);
        v.Tangent += weights[i] * mul(input.Tangent, (float3x3)BoneTransforms[bone]);
        v.Bitangent += weights[i] * mul(input.Bitangent, (float3x3)BoneTransforms[bone]);
    }
    v.Position.w = 1.0f;
    return v;
}

#endif
