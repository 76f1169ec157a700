// Imports every model of the demo data set through the engine's importer, as the mesh and
// animation components do, first from the model file and then from the cache it wrote: each
// gives meshes whose materials fill the expected texture slots with textures the engine's
// loader read in the right format, and each skinned model gives its skeleton and one clip.

#include "DemoDataSet.h"

#include "../d3d12/FrameworkTestDevice.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "assets/ModelImporter.h"
#include "assets/SkinnedData.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureCache.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

using namespace demodata;

namespace {

struct SkinnedCase {
    const char* path;
    uint32_t bones;
    const char* clip;
    float clipEnd;
};

const SkinnedCase Skinned[] = {
    {"data/models/figure/figure.gltf", 11, "Walk", 1.2f},
    {"data/models/stalk/stalk.gltf", 4, "Sway", 2.0f},
};

class DataModelImportTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TextureCache::Clear();
    }
    void TearDown() override
    {
        TextureCache::Clear();
        FrameworkTest::TearDown();
    }

    // Runs the import the model's kind needs on a copy list and waits for its uploads.
    std::shared_ptr<SceneNode> Import(const ModelCase& model, std::shared_ptr<SkinnedData>& skinnedData)
    {
        CommandQueue& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
        auto list = queue.GetCommandList();
        std::shared_ptr<SceneNode> root;
        if (model.kind == ModelKind::Static) {
            root = ImportStaticModel(*list, model.path, model.invertNormalY);
        } else {
            root = ImportSkinnedModelInto([&](std::shared_ptr<SkinnedData> data) { skinnedData = std::move(data); },
                                          *list, model.path, model.invertNormalY);
        }
        queue.ExecuteCommandList(list);
        queue.Flush();
        return root;
    }
};

// Materials of every mesh of the tree, by name.
void CollectMaterials(const std::shared_ptr<SceneNode>& node, std::map<std::string, std::shared_ptr<Material>>& out)
{
    std::vector<std::shared_ptr<Mesh>> meshes;
    if (const auto meshNode = std::dynamic_pointer_cast<MeshNode>(node))
        meshes = {meshNode->GetMeshes().begin(), meshNode->GetMeshes().end()};
    else if (const auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node))
        meshes = {animated->GetMeshes().begin(), animated->GetMeshes().end()};
    for (const auto& mesh : meshes) {
        ASSERT_TRUE(mesh && mesh->GetMaterial());
        out[mesh->GetMaterial()->GetName()] = mesh->GetMaterial();
    }
    for (const auto& child : node->GetChildren())
        CollectMaterials(child, out);
}

// The file a loaded texture came from. Only the load that read the file names its texture; a
// later load of the same path shares the resource, so resources are remembered by address.
class LoadedTextures {
public:
    void Learn(const Material& material)
    {
        for (const auto& [slot, texture] : material.GetTextures()) {
            if (!texture || texture->GetName().empty())
                continue;
            const std::string file = std::filesystem::path(texture->GetName()).filename().string();
            for (const TextureCase& known : Textures)
                if (file == known.file)
                    files[texture->GetD3D12Resource().Get()] = &known;
        }
    }

    const TextureCase* Find(const Texture& texture) const
    {
        const auto found = files.find(texture.GetD3D12Resource().Get());
        return found == files.end() ? nullptr : found->second;
    }

private:
    std::map<ID3D12Resource*, const TextureCase*> files;
};

void CheckMaterial(const Material& material, const MaterialCase& expected, const LoadedTextures& loaded)
{
    SCOPED_TRACE(expected.name);
    const MaterialProperties& properties = material.GetMaterialProperties();
    EXPECT_EQ(properties.TextureFlags, expected.textureFlags);
    EXPECT_FALSE(material.IsTransparent()) << "a transparent mesh is only drawn into the shadow map";
    EXPECT_GT(properties.SpecularPower, 1.0f);
    for (int slot = 0; slot < static_cast<int>(TextureType::NumTypes); ++slot) {
        const auto type = static_cast<TextureType>(slot);
        const std::shared_ptr<Texture> texture = material.GetTexture(type);
        ASSERT_EQ(texture != nullptr, (expected.textureFlags & TextureFlagOf(type)) != 0) << "slot " << slot;
        if (!texture)
            continue;
        const TextureCase* file = loaded.Find(*texture);
        ASSERT_NE(file, nullptr) << "slot " << slot << " holds a texture outside the set";
        // The loader marks colour formats sRGB; normal, height and HDR maps stay linear.
        EXPECT_EQ(texture->GetD3D12ResourceDesc().Format, DirectX::MakeSRGB(file->format)) << file->file;
        EXPECT_EQ(texture->GetD3D12ResourceDesc().Width, file->width) << file->file;
    }
}

TEST_F(DataModelImportTest, EveryModelImportsFromItsFileAndFromItsCache)
{
    LoadedTextures loaded;
    for (const ModelCase& model : Models()) {
        SCOPED_TRACE(model.path);
        std::filesystem::remove(CachePathOf(model.path));
        for (const char* source : {"model file", "cache"}) {
            SCOPED_TRACE(source);
            std::shared_ptr<SkinnedData> skinnedData;
            const std::shared_ptr<SceneNode> root = Import(model, skinnedData);
            ASSERT_TRUE(root);
            EXPECT_TRUE(std::filesystem::is_regular_file(CachePathOf(model.path)));
            std::map<std::string, std::shared_ptr<Material>> materials;
            CollectMaterials(root, materials);
            ASSERT_EQ(materials.size(), model.materials.size());
            for (const auto& [name, material] : materials)
                loaded.Learn(*material);
            for (const MaterialCase& expected : model.materials) {
                const auto material = materials.find(expected.name);
                ASSERT_NE(material, materials.end()) << expected.name;
                CheckMaterial(*material->second, expected, loaded);
            }
            EXPECT_EQ(skinnedData != nullptr, model.kind == ModelKind::Skinned);
        }
    }
}

// The animation component plays the first clip of each skinned model; its bone matrices must
// be finite and must move over the clip.
TEST_F(DataModelImportTest, SkinnedModelsHaveTheirSkeletonAndOneClip)
{
    for (const SkinnedCase& expected : Skinned) {
        SCOPED_TRACE(expected.path);
        const auto model = std::find_if(Models().begin(), Models().end(),
                                        [&](const ModelCase& m) { return std::string(m.path) == expected.path; });
        ASSERT_NE(model, Models().end());
        std::shared_ptr<SkinnedData> data;
        ASSERT_TRUE(Import(*model, data));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetBoneCount(), expected.bones);
        EXPECT_EQ(data->clipOrder, std::vector<std::string>{expected.clip});
        EXPECT_EQ(data->GetFirstClipName(), expected.clip);
        EXPECT_NEAR(data->GetClipEndTime(expected.clip), expected.clipEnd, 1e-4f);

        std::vector<DirectX::XMFLOAT4X4> start(SkinnedData::MaxBones), quarter(SkinnedData::MaxBones);
        data->GetFinalTransforms(expected.clip, 0.0f, start);
        data->GetFinalTransforms(expected.clip, expected.clipEnd / 4, quarter);
        float moved = 0.0f;
        for (uint32_t bone = 0; bone < expected.bones; ++bone) {
            for (int k = 0; k < 16; ++k) {
                const float a = (&start[bone]._11)[k];
                const float b = (&quarter[bone]._11)[k];
                ASSERT_TRUE(std::isfinite(a) && std::isfinite(b));
                moved = std::max(moved, std::fabs(a - b));
            }
        }
        EXPECT_GT(moved, 0.01f) << "the clip moves the bones";
    }
}

} // namespace
