/*
 * Walks a scene without changing it and returns the first problem it meets as text, an empty
 * string meaning none was found. Meshes are checked before the node tree, so a scene with faults
 * in both reports the mesh. FindArmatureFault follows the root node, meshes and bones without null
 * tests, which is why FindSceneFault has to pass first.
 */
#include "assets/SceneValidation.h"

#include <assimp/scene.h>

#include <sstream>
#include <unordered_set>

namespace {

// The pointer is tested before anything is read through it, and the vertex count before the faces
// and weights that are compared with it. The first failing test ends the check.
std::string MeshFault(const aiScene& scene, unsigned meshIndex)
{
    const aiMesh* mesh = scene.mMeshes[meshIndex];
    std::ostringstream fault;
    if (!mesh) {
        fault << "mesh " << meshIndex << " is missing";
        return fault.str();
    }
    // With no materials every mesh is refused, since even index 0 is not below 0.
    if (mesh->mMaterialIndex >= scene.mNumMaterials) {
        fault << "mesh " << meshIndex << " uses material " << mesh->mMaterialIndex << " of " << scene.mNumMaterials;
        return fault.str();
    }
    if (mesh->mNumVertices == 0 || !mesh->mVertices) {
        fault << "mesh " << meshIndex << " has no vertices";
        return fault.str();
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
            // Indices count from 0 within this mesh alone: with 4 vertices, 3 passes and 4 is
            // refused.
            if (face.mIndices[i] >= mesh->mNumVertices) {
                fault << "mesh " << meshIndex << " face " << f << " names vertex " << face.mIndices[i] << " of "
                      << mesh->mNumVertices;
                return fault.str();
            }
        }
    }
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        if (!bone) {
            fault << "mesh " << meshIndex << " bone " << b << " is missing";
            return fault.str();
        }
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            if (bone->mWeights[w].mVertexId >= mesh->mNumVertices) {
                fault << "mesh " << meshIndex << " bone \"" << bone->mName.C_Str() << "\" weighs vertex "
                      << bone->mWeights[w].mVertexId << " of " << mesh->mNumVertices;
                return fault.str();
            }
        }
    }
    return {};
}

// Checks a node's own mesh indices, then descends into its children, so the recursion is as deep
// as the tree.
std::string NodeFault(const aiScene& scene, const aiNode& node)
{
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= scene.mNumMeshes) {
            std::ostringstream fault;
            fault << "node \"" << node.mName.C_Str() << "\" names mesh " << node.mMeshes[i] << " of "
                  << scene.mNumMeshes;
            return fault.str();
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) {
        if (!node.mChildren[c])
            return "node \"" + std::string(node.mName.C_Str()) + "\" has a missing child";
        if (std::string fault = NodeFault(scene, *node.mChildren[c]); !fault.empty())
            return fault;
    }
    return {};
}

} // namespace

std::string FindSceneFault(const aiScene& scene)
{
    if (!scene.mRootNode)
        return "the scene has no root node";
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        if (std::string fault = MeshFault(scene, m); !fault.empty())
            return fault;
    return NodeFault(scene, *scene.mRootNode);
}

std::string FindArmatureFault(const aiScene& scene)
{
    // Names are gathered from all meshes before any bone is placed, because a node above one
    // mesh's bone may be a bone of another mesh only.
    std::unordered_set<std::string> boneNames;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b)
            boneNames.insert(scene.mMeshes[m]->mBones[b]->mName.C_Str());
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b) {
            const std::string name = scene.mMeshes[m]->mBones[b]->mName.C_Str();
            const aiNode* node = scene.mRootNode->FindNode(name.c_str());
            if (!node)
                return "bone \"" + name + "\" names no node of the scene";
            // Climbs past bone nodes. In Root > Hip > Knee, with Hip and Knee as bones, Knee
            // climbs to Root and passes; were Hip the scene's root, the climb would end at null
            // and Knee would be reported.
            while (node && boneNames.count(node->mName.C_Str()))
                node = node->mParent;
            if (!node)
                return "bone \"" + name + "\" has no node above it that is not a bone";
        }
    }
    return {};
}
