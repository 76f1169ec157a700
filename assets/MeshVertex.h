#pragma once
// The one vertex format of static and skinned meshes (76 bytes). The vertex buffer holds it
// unchanged and the effects read it with the seven-element input layout POSITION, NORMAL,
// TANGENT, BITANGENT, TEXCOORD, WEIGHTS (three floats each) and BONEINDICES (R8G8B8A8_UINT).

#include <DirectXMath.h>

#include <cstddef>
#include <cstdint>

struct MeshVertex {
    DirectX::XMFLOAT3 position{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 normal{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 tangent{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 bitangent{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 texcoord{0.0f, 0.0f, 0.0f};
    // Bone weights 0-2; the fourth influence weighs 1 minus the other three.
    DirectX::XMFLOAT3 weights{0.0f, 0.0f, 0.0f};
    uint8_t boneIndices[4] = {0, 0, 0, 0};
};

static_assert(sizeof(MeshVertex) == 76);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, tangent) == 24);
static_assert(offsetof(MeshVertex, bitangent) == 36);
static_assert(offsetof(MeshVertex, texcoord) == 48);
static_assert(offsetof(MeshVertex, weights) == 60);
static_assert(offsetof(MeshVertex, boneIndices) == 72);
