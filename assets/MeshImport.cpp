/*
 * Converts an Assimp mesh to the engine's vertex and index layout and uploads it. BuildVertices
 * copies the channels and, for skinned meshes, has AssignBones translate Assimp's bone-by-bone
 * weight lists into four slots per vertex, using the skeleton's bone numbering. BuildIndices
 * reduces faces to triangles, and BoxOf and SphereOf derive the bounds. ImportMesh runs these
 * steps and relies on the scene's indices having been checked, since vertex ids are used here
 * without a bounds test.
 */
#include "assets/MeshImport.h"

#include "assets/Mesh.h"
#include "assets/SkeletonImport.h"
#include "d3d12/CommandList.h"

#include <assimp/mesh.h>

#include <algorithm>

using namespace DirectX;

namespace {

// Marks a bone slot that no influence has taken yet; never a bone index, as a skeleton holds
// at most SkinnedData::MaxBones bones.
constexpr uint8_t FreeBoneSlot = 0xFF;
// Also keeps bone indices within a uint8_t, so the narrowing cast in AssignBones loses nothing.
static_assert(SkinnedData::MaxBones < FreeBoneSlot);

XMFLOAT3 ToFloat3(const aiVector3D& v)
{
    return XMFLOAT3(v.x, v.y, v.z);
}

// Takes the first free slot; once all four are taken, a further influence is dropped. With weights
// 0.4, 0.3, 0.1, 0.1, 0.1 the first three are stored, the fifth is lost, and the fourth bone ends
// up with 1 - 0.8 = 0.2.
void AddInfluence(MeshVertex& vertex, uint8_t boneIndex, float weight)
{
    for (int slot = 0; slot < 4; ++slot) {
        if (vertex.boneIndices[slot] != FreeBoneSlot)
            continue;
        vertex.boneIndices[slot] = boneIndex;
        // Only three weights are stored; the shaders give the fourth bone what the others leave.
        if (slot == 0)
            vertex.weights.x = weight;
        else if (slot == 1)
            vertex.weights.y = weight;
        else if (slot == 2)
            vertex.weights.z = weight;
        return;
    }
}

void AssignBones(const aiMesh& mesh, const Skeleton& skeleton, std::vector<MeshVertex>& vertices)
{
    // Every slot must be marked free first, because the default index 0 is also a valid bone and
    // could not be told from an empty slot.
    for (MeshVertex& vertex : vertices) {
        vertex.weights = XMFLOAT3(0.0f, 0.0f, 0.0f);
        std::fill(std::begin(vertex.boneIndices), std::end(vertex.boneIndices), FreeBoneSlot);
    }
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        const Skeleton::Bone* skeletonBone = skeleton.Find(bone.mName.C_Str());
        if (!skeletonBone)
            continue;
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            const aiVertexWeight& influence = bone.mWeights[w];
            // A zero weight would use up one of the four slots without moving the vertex.
            if (influence.mWeight != 0.0f)
                AddInfluence(vertices[influence.mVertexId], static_cast<uint8_t>(skeletonBone->index),
                             influence.mWeight);
        }
    }
    // The marker must not reach the GPU as a bone index. Unused slots point at bone 0 instead,
    // where a slot among the first three has weight 0.
    for (MeshVertex& vertex : vertices)
        std::replace(std::begin(vertex.boneIndices), std::end(vertex.boneIndices), FreeBoneSlot, uint8_t{0});
}

} // namespace

std::vector<MeshVertex> BuildVertices(const aiMesh& mesh, const Skeleton* skeleton)
{
    std::vector<MeshVertex> vertices(mesh.mNumVertices);
    const bool hasTangents = mesh.HasTangentsAndBitangents();
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        MeshVertex& vertex = vertices[i];
        vertex.position = ToFloat3(mesh.mVertices[i]);
        if (mesh.HasNormals())
            vertex.normal = ToFloat3(mesh.mNormals[i]);
        if (hasTangents) {
            vertex.tangent = ToFloat3(mesh.mTangents[i]);
            vertex.bitangent = ToFloat3(mesh.mBitangents[i]);
        }
        if (mesh.HasTextureCoords(0))
            vertex.texcoord = ToFloat3(mesh.mTextureCoords[0][i]);
    }
    if (skeleton && mesh.HasBones())
        AssignBones(mesh, *skeleton, vertices);
    return vertices;
}

std::vector<uint32_t> BuildIndices(const aiMesh& mesh)
{
    std::vector<uint32_t> indices;
    // Exact for triangles only; quads add six indices each and may make the vector grow.
    indices.reserve(static_cast<size_t>(mesh.mNumFaces) * 3);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        const unsigned* i = face.mIndices;
        if (face.mNumIndices == 3)
            indices.insert(indices.end(), {i[0], i[1], i[2]});
        else if (face.mNumIndices == 4)
            indices.insert(indices.end(), {i[0], i[1], i[2], i[0], i[2], i[3]});
    }
    return indices;
}

BoundingBox BoxOf(const aiAABB& box)
{
    const XMFLOAT3 corner0 = ToFloat3(box.mMin);
    const XMFLOAT3 corner1 = ToFloat3(box.mMax);
    const XMVECTOR a = XMLoadFloat3(&corner0);
    const XMVECTOR b = XMLoadFloat3(&corner1);
    // Sorting each component keeps the extents from going negative. Corners (2, 0, 0) and (0, 4,
    // 4) give lo (0, 0, 0) and hi (2, 4, 4), hence centre and extents both (1, 2, 2).
    const XMVECTOR lo = XMVectorMin(a, b);
    const XMVECTOR hi = XMVectorMax(a, b);
    BoundingBox result;
    XMStoreFloat3(&result.Center, XMVectorScale(XMVectorAdd(hi, lo), 0.5f));
    XMStoreFloat3(&result.Extents, XMVectorScale(XMVectorSubtract(hi, lo), 0.5f));
    return result;
}

BoundingSphere SphereOf(const aiAABB& box)
{
    const BoundingBox aabb = BoxOf(box);
    // The length of the extents is the distance from the centre to a corner, so the sphere
    // encloses the whole box: extents (1, 2, 2) give radius 3.
    return BoundingSphere(aabb.Center, XMVectorGetX(XMVector3Length(XMLoadFloat3(&aabb.Extents))));
}

std::shared_ptr<Mesh> ImportMesh(CommandList& commandList, const aiMesh& source, const Skeleton* skeleton)
{
    auto mesh = std::make_shared<Mesh>();
    if (source.mName.length > 0)
        mesh->SetName(source.mName.C_Str());

    const std::vector<MeshVertex> vertices = BuildVertices(source, skeleton);
    mesh->SetVertexBuffer(0, commandList.CopyVertexBuffer(vertices.size(), vertices.data()));
    const std::vector<uint32_t> indices = BuildIndices(source);
    // Without an index buffer, Mesh::GetDrawCount falls back to the vertex count of slot 0.
    if (!indices.empty())
        mesh->SetIndexBuffer(commandList.CopyIndexBuffer(indices.size(), indices.data()));

    mesh->SetAABB(BoxOf(source.mAABB));
    mesh->SetSphere(SphereOf(source.mAABB));
    return mesh;
}
