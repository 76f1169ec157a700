// Shared declarations of the scene shaders: register map, constant layouts, the vertex
// format and what the vertex stages hand to the pixel stages.
//
// Conventions (the C++ effects and the demo data rely on them):
// - Matrices are stored row by row and declared row_major here, so a shader sees each
//   matrix exactly as the effect stored it. Points are row vectors: p' = mul(p, M). A
//   matrix the effect uploads transposed (World of the static effect, the shadow
//   transform, the instance world) is applied as mul(Mt, p), which is the same product.
// - Left-handed spaces; lighting is done in view space (camera at the origin, +Z ahead).
// - Lights point along their node's local +Z: a directional light travels along
//   DirectionWS, so the surface sees it from L = -Direction. SpotAngle is the cone's half
//   angle in radians; the edge softens over the outer fifth of the cone.
// - Attenuation = 1 / (constant + linear d + quadratic d^2); all three zero means none.
// - Fog factor = saturate((view distance - FogStart) / FogRange), blended towards FogColor
//   after the lit colour is encoded for display, so fully fogged pixels equal FogColor.
// - Textures hold sRGB colour where it matters (the sampler decodes it); the lit colour is
//   computed linear and encoded with gamma 2.2 for the UNORM target.
// - Normal maps are tangent space, decoded as 2 t - 1; TextureFlags bit 0x400 flips Y.
//   A bump map (grey height) tilts the normal by its screen-space slope times BumpIntensity.
// - Skinning: four bone indices, three stored weights, the fourth weight is 1 - the others.
// - The shadow map is compared with LESS_EQUAL against the light-space depth through a
//   percentage-closer filter; outside the map (or beyond its depth range) counts as lit.

#ifndef COMMON_HLSLI
#define COMMON_HLSLI

#define MAX_BONES 96

// Material texture slots: bit of TextureFlags per slot.
#define TEXTURE_AMBIENT 0x1
#define TEXTURE_EMISSIVE 0x2
#define TEXTURE_DIFFUSE 0x4
#define TEXTURE_SPECULAR 0x8
#define TEXTURE_SPECULAR_POWER 0x10
#define TEXTURE_NORMAL 0x20
#define TEXTURE_BUMP 0x40
#define TEXTURE_OPACITY 0x80
#define TEXTURE_INVERT_NORMAL_Y 0x400
#define TEXTURE_SHADOW 0x800

struct VertexInput
{
    float3 Position : POSITION;
    float3 Normal : NORMAL;
    float3 Tangent : TANGENT;
    float3 Bitangent : BITANGENT;
    float3 TexCoord : TEXCOORD;
    float3 Weights : WEIGHTS;
    uint4 BoneIndices : BONEINDICES;
};

// Matched by location: both stages declare this one struct.
struct PixelInput
{
    float3 PositionVS : POSITIONVS;
    float3 NormalVS : NORMALVS;
    float3 TangentVS : TANGENTVS;
    float3 BitangentVS : BITANGENTVS;
    float2 TexCoord : TEXCOORD;
    float4 ShadowCoord : SHADOWCOORD;
    float4 Position : SV_Position;
};

struct SkinnedVertex
{
    float4 Position;
    float3 Normal;
    float3 Tangent;
    float3 Bitangent;
};

SkinnedVertex Unskinned(VertexInput input)
{
    SkinnedVertex v;
    v.Position = float4(input.Position, 1.0f);
    v.Normal = input.Normal;
    v.Tangent = input.Tangent;
    v.Bitangent = input.Bitangent;
    return v;
}

struct InstanceData
{
    row_major float4x4 WorldT;       // transpose of the node's ToRoot
    row_major float4x4 InverseWorld; // inverse of the node's ToRoot
    row_major float4x4 Unused;       // identity
};

// Scalar padding: a uint3 member would be aligned to 16 bytes and double the stride.
struct InstanceIndex
{
    uint Index;
    uint Padding0;
    uint Padding1;
    uint Padding2;
};

#endif
