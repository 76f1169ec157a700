/*
 * Reads a model into a checked Assimp scene and rebuilds it as engine objects in dependency order:
 * materials, then the meshes that point at them, then the node tree that points at the meshes.
 * Materials and meshes are kept in vectors in scene order, so Assimp's indices work on them
 * unchanged. The skinned path also builds a skeleton before the meshes and passes the animation
 * data to a sink at the end.
 */
#include "assets/ModelImporter.h"

#include "assets/MaterialImport.h"
#include "assets/Mesh.h"
#include "assets/MeshImport.h"
#include "assets/ModelScene.h"
#include "assets/SkeletonImport.h"
#include "scene/MeshNode.h"

#include <DirectXMath.h>

#include <iostream>
#include <vector>

using namespace DirectX;

namespace {

using Materials = std::vector<std::shared_ptr<Material>>;
using Meshes = std::vector<std::shared_ptr<Mesh>>;

Materials ImportMaterials(CommandList& commandList, const aiScene& scene, const std::string& modelPath,
                          bool invertNormalY)
{
    // Texture files are looked up from the resolved model file's directory, while embedded images
    // are named from modelPath as the caller wrote it.
    const TextureSource source{ModelFileOf(modelPath).parent_path(), &scene, modelPath};
    Materials materials;
    materials.reserve(scene.mNumMaterials);
    for (unsigned m = 0; m < scene.mNumMaterials; ++m)
        materials.push_back(ImportMaterial(commandList, *scene.mMaterials[m], source, invertNormalY));
    return materials;
}

Meshes ImportMeshes(CommandList& commandList, const aiScene& scene, const Materials& materials,
                    const Skeleton* skeleton)
{
    Meshes meshes;
    meshes.reserve(scene.mNumMeshes);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& source = *scene.mMeshes[m];
        std::shared_ptr<Mesh> mesh = ImportMesh(commandList, source, skeleton);
        // Meshes with the same material index share one Material, so a change made through one
        // shows on the others. The index is not checked here; that relies on the scene checks in
        // ReadModelScene.
        mesh->SetMaterial(materials[source.mMaterialIndex]);
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

template <class MeshNodeKind>
std::shared_ptr<SceneNode> MakeMeshNode(const aiNode& source, const std::string& name, FXMMATRIX toParent,
                                        const Meshes& meshes)
{
    auto node = std::make_shared<MeshNodeKind>(name, toParent);
    for (unsigned i = 0; i < source.mNumMeshes; ++i)
        node->AddMesh(meshes[source.mMeshes[i]]);
    return node;
}

std::shared_ptr<SceneNode> BuildNodeTree(const aiNode& source, const std::shared_ptr<SceneNode>& parent,
                                         const std::string& prefix, const Meshes& meshes, ModelKind kind)
{
    const std::string name = prefix + source.mName.C_Str();
    // Assimp matrices apply to column vectors; the scene graph's to row vectors.
    const aiMatrix4x4& t = source.mTransformation;
    // A translation of 5 along x sits in a4; the transpose moves it to the first column of the
    // last row, where row vectors need it.
    const XMMATRIX toParent = XMMatrixTranspose(
        XMMATRIX(t.a1, t.a2, t.a3, t.a4, t.b1, t.b2, t.b3, t.b4, t.c1, t.c2, t.c3, t.c4, t.d1, t.d2, t.d3, t.d4));
    std::shared_ptr<SceneNode> node;
    // A node without meshes stays a plain SceneNode even in a skinned model.
    if (source.mNumMeshes == 0)
        node = std::make_shared<SceneNode>(name, toParent);
    else if (kind == ModelKind::Skinned)
        node = MakeMeshNode<AnimatedMeshNode>(source, name, toParent, meshes);
    else
        node = MakeMeshNode<MeshNode>(source, name, toParent, meshes);

    if (parent)
        node->SetParent(parent);
    for (unsigned c = 0; c < source.mNumChildren; ++c)
        node->AddChild(BuildNodeTree(*source.mChildren[c], node, prefix, meshes, kind));
    return node;
}

} // namespace

std::shared_ptr<SceneNode> ImportStaticModel(CommandList& commandList, const std::string& modelPath, bool invertNormalY)
{
    // The importer held in model owns the scene, so model has to stay alive until the tree is
    // built.
    const ModelScene model = ReadModelScene(modelPath, ModelKind::Static);
    if (!model.scene)
        return nullptr;
    const aiScene& scene = *model.scene;
    const Materials materials = ImportMaterials(commandList, scene, modelPath, invertNormalY);
    const Meshes meshes = ImportMeshes(commandList, scene, materials, nullptr);
    return BuildNodeTree(*scene.mRootNode, nullptr, modelPath, meshes, ModelKind::Static);
}

std::shared_ptr<SceneNode> ImportSkinnedModelInto(const SkinnedDataSink& sink, CommandList& commandList,
                                                  const std::string& modelPath, bool invertNormalY)
{
    const ModelScene model = ReadModelScene(modelPath, ModelKind::Skinned);
    if (!model.scene)
        return nullptr;
    const aiScene& scene = *model.scene;
    const Materials materials = ImportMaterials(commandList, scene, modelPath, invertNormalY);

    // Vertices take their bone indices from this skeleton, so it is complete before ImportMeshes
    // runs. Dropped bones only cause a warning; the import goes on without them.
    const Skeleton skeleton = BuildSkeleton(scene);
    if (skeleton.GetDroppedCount() > 0)
        std::cerr << modelPath << ": " << skeleton.GetDroppedCount() << " bones beyond the first "
                  << SkinnedData::MaxBones << " are left out of the skeleton\n";
    std::shared_ptr<SkinnedData> skinnedData = BuildSkinnedData(scene, skeleton);

    const Meshes meshes = ImportMeshes(commandList, scene, materials, &skeleton);
    std::shared_ptr<SceneNode> root = BuildNodeTree(*scene.mRootNode, nullptr, modelPath, meshes, ModelKind::Skinned);
    // Coming last, this is not reached when an earlier step throws, as a texture that cannot be
    // decoded does.
    if (skinnedData && sink)
        sink(std::move(skinnedData));
    return root;
}
