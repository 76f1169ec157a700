// Whole model imports with their uploads: node trees, vertex and index buffers read back from
// the GPU, material records byte by byte, texture slots, skinned data, and the model cache.

#include "ModelFixtures.h"

#include "../d3d12/resources/ResourceTestSupport.h"
#include "../texture/TextureTestSupport.h"

#include "../d3d12/FrameworkTestDevice.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "assets/MeshVertex.h"
#include "assets/ModelImporter.h"
#include "assets/ModelScene.h"
#include "assets/SkinnedData.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureCache.h"
#include "d3d12/VertexBuffer.h"
#include "scene/MeshNode.h"

#include <assimp/material.h>
#include <assimp/texture.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

using namespace DirectX;
using namespace ModelFixtures;

namespace {

// Everything an import produced that a later import must reproduce, per mesh in tree order.
struct MeshRecord {
    // The importer puts the model path in front of the node's own name, as in
    // "models/quad.objMade".
    std::string nodeName;
    std::vector<MeshVertex> vertices;
    // Stays empty for a mesh without an index buffer.
    std::vector<uint32_t> indices;
    MaterialProperties material;
    BoundingBox box;
    // Keeps the mesh alive after its tree is gone, and gives the tests its material name, textures
    // and bounding sphere.
    std::shared_ptr<Mesh> mesh;
};

// A test writes its model, imports it through ImportStatic or ImportSkinned, which wait for the
// uploads, and then reads the buffers back with Records. The scratch directory is new for each
// test, so no cache carries over from one to the next.
class ModelImporterTest : public FrameworkTest {
protected:
    // Texture files of one name are rewritten by every test; the cache is also released
    // before the device goes.
    void SetUp() override
    {
        // The base class goes first in SetUp and last in TearDown, so that its device is there
        // whenever textures are released.
        FrameworkTest::SetUp();
        TextureCache::Clear();
    }
    void TearDown() override
    {
        TextureCache::Clear();
        FrameworkTest::TearDown();
    }

    CommandQueue& CopyQueue() { return TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY); }

    // Runs an import on a copy list and waits for its uploads.
    std::shared_ptr<SceneNode> Import(const std::function<std::shared_ptr<SceneNode>(CommandList&)>& import)
    {
        auto list = CopyQueue().GetCommandList();
        // An import that throws leaves here before its list is executed. One that refuses the
        // model returns null, which is passed on to the caller.
        std::shared_ptr<SceneNode> root = import(*list);
        CopyQueue().ExecuteCommandList(list);
        // Waits for the GPU to finish; without it a test could read buffers whose copies are still
        // pending.
        CopyQueue().Flush();
        return root;
    }

    std::shared_ptr<SceneNode> ImportStatic(const std::string& path, bool invertNormalY = false)
    {
        return Import([&](CommandList& list) { return ImportStaticModel(list, path, invertNormalY); });
    }

    // The importer hands the bone data to a callback, which moves it into `data`. If the callback
    // is not run, `data` keeps its old value, so a null pointer passed in shows whether anything
    // was delivered.
    std::shared_ptr<SceneNode> ImportSkinned(const std::string& path, std::shared_ptr<SkinnedData>& data)
    {
        return Import([&](CommandList& list) {
            return ImportSkinnedModelInto([&](std::shared_ptr<SkinnedData> d) { data = std::move(d); }, list, path,
                                          false);
        });
    }

    // T must be a plain type, since its items are filled by a raw byte copy. Six uint32_t indices,
    // for instance, ask for 24 bytes.
    template <class T>
    std::vector<T> Download(const Buffer& buffer, size_t count)
    {
        const std::vector<uint8_t> bytes = ReadBack(buffer.GetD3D12Resource().Get(), count * sizeof(T));
        std::vector<T> items(count);
        std::memcpy(items.data(), bytes.data(), bytes.size());
        return items;
    }

    // Visits a node's own meshes before its children, so records of equal trees come out in equal
    // order and can be compared by position.
    void Collect(const std::shared_ptr<SceneNode>& node, std::vector<MeshRecord>& records)
    {
        std::vector<std::shared_ptr<Mesh>> meshes;
        if (auto meshNode = std::dynamic_pointer_cast<MeshNode>(node))
            meshes = meshNode->GetMeshes();
        // The two node types are tested separately. A node that is neither has no records of its
        // own, but its children are still visited.
        if (auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node))
            meshes = animated->GetMeshes();
        for (const auto& mesh : meshes) {
            MeshRecord record{node->GetName(), {},  {}, mesh->GetMaterial()->GetMaterialProperties(),
                              mesh->GetAABB(), mesh};
            const auto vertexBuffer = mesh->GetVertexBuffer(0);
            record.vertices = Download<MeshVertex>(*vertexBuffer, vertexBuffer->GetNumVertices());
            // GetNumIndices must not be asked of a mesh that has no index buffer, hence the test.
            if (const auto& indexBuffer = mesh->GetIndexBuffer())
                record.indices = Download<uint32_t>(*indexBuffer, indexBuffer->GetNumIndices());
            records.push_back(std::move(record));
        }
        for (const auto& child : node->GetChildren())
            Collect(child, records);
    }

    // The root must not be null, because Collect dereferences it; tests whose import might fail
    // assert that first.
    std::vector<MeshRecord> Records(const std::shared_ptr<SceneNode>& root)
    {
        std::vector<MeshRecord> records;
        Collect(root, records);
        return records;
    }

    // Compares byte for byte, so even a last-digit difference in a float counts. The mesh pointers
    // are left out, since two imports build separate objects. A failed ASSERT ends this function
    // but not the calling test.
    static void ExpectSameRecords(const std::vector<MeshRecord>& a, const std::vector<MeshRecord>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].nodeName, b[i].nodeName);
            // Has to stop here on unequal sizes, because the memcmp below reads the length of `a`
            // from both arrays.
            ASSERT_EQ(a[i].vertices.size(), b[i].vertices.size()) << a[i].nodeName;
            EXPECT_EQ(
                std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(MeshVertex)), 0)
                << a[i].nodeName;
            EXPECT_EQ(a[i].indices, b[i].indices) << a[i].nodeName;
            EXPECT_EQ(std::memcmp(&a[i].material, &b[i].material, sizeof(MaterialProperties)), 0) << a[i].nodeName;
            EXPECT_EQ(std::memcmp(&a[i].box, &b[i].box, sizeof(BoundingBox)), 0) << a[i].nodeName;
        }
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so the whole
    // test runs inside the directory.
    ScratchDirectory scratch{"assets-import"};
};

// Gives the first match as a reference into `records`, so the vector must outlive the result.
// Finding none throws, which fails the test with the missing name.
const MeshRecord& ByMaterial(const std::vector<MeshRecord>& records, const std::string& name)
{
    for (const MeshRecord& record : records)
        if (record.mesh->GetMaterial()->GetName() == name)
            return record;
    throw std::runtime_error("no mesh with material " + name);
}

std::wstring TextureName(const Material& material, TextureType slot)
{
    const auto texture = material.GetTexture(slot);
    // An empty slot becomes readable text, so a failed comparison prints a name and no null
    // pointer is followed.
    return texture ? texture->GetName() : L"(none)";
}

// ---------------------------------------------------------------------------------------------
// Static models

TEST_F(ModelImporterTest, MaterialsFillTheirSlotsThroughTheThreeLookupSteps)
{
    const std::string path = WriteMultiMaterialObj();
    const auto root = ImportStatic(path, true);
    ASSERT_NE(root, nullptr);
    const std::vector<MeshRecord> records = Records(root);
    // One mesh per material, since each quad of the file uses its own.
    ASSERT_EQ(records.size(), 3u);

    // Painted: every colour and scalar of the MTL, the rest at their defaults.
    MaterialProperties painted;
    painted.Ambient = XMFLOAT4(0.05f, 0.1f, 0.15f, 1.0f);
    painted.Diffuse = XMFLOAT4(0.5f, 0.25f, 0.125f, 1.0f);
    painted.Specular = XMFLOAT4(0.2f, 0.3f, 0.4f, 1.0f);
    painted.Emissive = XMFLOAT4(0.6f, 0.7f, 0.8f, 1.0f);
    painted.SpecularPower = 64.0f;
    painted.IndexOfRefraction = 1.5f;
    // The 8-bit height map counts as a bump map, so the normal flag is absent. The invert bit
    // comes from the import option and is expected even without a normal map.
    painted.TextureFlags = TextureFlag_Diffuse | TextureFlag_Specular | TextureFlag_Emissive | TextureFlag_Bump |
                           TextureFlag_InvertNormalY;
    const MaterialProperties& imported = ByMaterial(records, "Painted").material;
    // Comparing the whole struct also catches a default that was changed by mistake. As memcmp
    // does not tell which field differs, the message prints the likely ones.
    EXPECT_EQ(std::memcmp(&imported, &painted, sizeof(MaterialProperties)), 0)
        << "diffuse " << imported.Diffuse.x << " " << imported.Diffuse.w << ", ambient " << imported.Ambient.x << " "
        << imported.Ambient.w << ", emissive " << imported.Emissive.x << ", reflectance " << imported.Reflectance.x
        << ", opacity " << imported.Opacity << ", power " << imported.SpecularPower << ", ior "
        << imported.IndexOfRefraction << ", bump " << imported.BumpIntensity << ", flags 0x" << std::hex
        << imported.TextureFlags;

    const Material& paintedMaterial = *ByMaterial(records, "Painted").mesh->GetMaterial();
    // A texture's name is the path at which it was found, so it shows which lookup step succeeded.
    EXPECT_EQ(TextureName(paintedMaterial, TextureType::DiffuseTexture), L"models/diffuse.tga");
    EXPECT_EQ(TextureName(paintedMaterial, TextureType::SpecularTexture), L"data/textures/spec.tga");
    EXPECT_EQ(TextureName(paintedMaterial, TextureType::EmissiveTexture), L"models/glow.tga");
    EXPECT_EQ(TextureName(paintedMaterial, TextureType::BumpTexture), L"models/height8.tga");
    EXPECT_EQ(TextureName(paintedMaterial, TextureType::NormalTexture), L"(none)");

    const struct {
        const char* material;
        uint32_t flags;
    } expectedFlags[] = {
        {"Normal", TextureFlag_Diffuse | TextureFlag_Normal | TextureFlag_SpecularPower | TextureFlag_Displacement |
                       TextureFlag_Metalness | TextureFlag_InvertNormalY},
        // Its diffuse and normal maps are missing; its ambient map and the option bit stay.
        {"Missing", TextureFlag_Ambient | TextureFlag_InvertNormalY},
    };
    for (const auto& expected : expectedFlags)
        EXPECT_EQ(ByMaterial(records, expected.material).material.TextureFlags, expected.flags) << expected.material;
    EXPECT_EQ(TextureName(*ByMaterial(records, "Normal").mesh->GetMaterial(), TextureType::NormalTexture),
              L"models/height24.tga");
    EXPECT_EQ(ByMaterial(records, "Missing").mesh->GetMaterial()->GetTexture(TextureType::DiffuseTexture), nullptr);
}

// Content written on Windows: a case-mismatched material library and texture paths with
// backslashes and other case than the files.
TEST_F(ModelImporterTest, WindowsPathsAndCaseInModelsFindTheirFiles)
{
    const auto root = ImportStatic(WriteWindowsPathsObj());
    ASSERT_NE(root, nullptr);
    const std::vector<MeshRecord> records = Records(root);
    ASSERT_EQ(records.size(), 1u);
    const Material& material = *records[0].mesh->GetMaterial();
    EXPECT_EQ(material.GetName(), "Wood") << "the library BOX.MTL is box.mtl";
    // Backslashes have become slashes and the names have the case of the files on disk, while the
    // leading "." of ".\Textures" stays in the path.
    EXPECT_EQ(TextureName(material, TextureType::DiffuseTexture), L"models/win/./textures/wood.tga");
    EXPECT_EQ(TextureName(material, TextureType::SpecularTexture), L"models/win/textures/spec.tga");
}

// A 1 x 1 RGBA PNG (one level: mip generation needs the shaders beside the program, which the
// scratch directory does not hold).
std::vector<uint8_t> PixelPng()
{
    // 8 bits per channel and PNG colour type 6, RGB with alpha, so the single pixel is the four
    // bytes given.
    return TextureTest::EncodePng({1, 1, 8, 6, {255, 128, 0, 255}, {}});
}

TEST_F(ModelImporterTest, EmbeddedImagesTextureTheirMeshesAlsoFromTheCache)
{
    // Both files are written while the list is built, before the first pass starts.
    for (const std::string& path : {WriteEmbeddedGlb(PixelPng()), WriteDataUriGltf(PixelPng())}) {
        // The first pass imports the model and leaves a cache behind; the second imports the same
        // path with that cache in place. The strings serve as labels for the trace and do not
        // steer the import.
        for (const char* read : {"the model", "its cache"}) {
            SCOPED_TRACE(path + ", " + read);
            // Otherwise the second pass could be given the first pass's texture, and the cached
            // image bytes would go untested.
            TextureCache::Clear();
            const auto root = ImportStatic(path);
            ASSERT_NE(root, nullptr);
            const std::vector<MeshRecord> records = Records(root);
            ASSERT_EQ(records.size(), 1u);
            const auto texture = records[0].mesh->GetMaterial()->GetTexture(TextureType::DiffuseTexture);
            ASSERT_NE(texture, nullptr);
            // "*0" is Assimp's name for embedded texture 0. With the model path in front, as in
            // "models/embedded/quad.glb*0", images of different models stay apart in the texture
            // cache.
            EXPECT_EQ(texture->GetName(), TextureTest::Widen(path + "*0"));
            const D3D12_RESOURCE_DESC desc = texture->GetD3D12ResourceDesc();
            EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
            EXPECT_EQ(desc.Width, 1u);
            EXPECT_TRUE(std::filesystem::is_regular_file(CachePathOf(path)));
        }
    }
}

TEST_F(ModelImporterTest, UncompressedEmbeddedTexelsAreUploadedInTheirColourOrder)
{
    auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    // Refers to entry 0 of the scene's texture array, which is filled below.
    const aiString name("*0");
    scene->mMaterials[0]->AddProperty(&name, AI_MATKEY_TEXTURE_DIFFUSE(0));
    auto* texels = new aiTexture();
    texels->mWidth = 1;
    // In Assimp a height other than zero marks plain texels; with zero, mWidth would be the byte
    // size of a compressed image file.
    texels->mHeight = 1;
    texels->pcData = new aiTexel[1];
    texels->pcData[0] = {0x30, 0x20, 0x10, 0x40}; // b, g, r, a
    scene->mNumTextures = 1;
    scene->mTextures = new aiTexture* [1] { texels };
    // Saved after the texture is attached, so that the cache contains it. No texels.obj is
    // written, which leaves the cache as the import's one source.
    SaveAsCache(*scene, "models/texels/texels.obj");

    const auto root = ImportStatic("models/texels/texels.obj");
    ASSERT_NE(root, nullptr);
    const auto texture = Records(root).at(0).mesh->GetMaterial()->GetTexture(TextureType::DiffuseTexture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetD3D12ResourceDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    const std::vector<uint8_t> pixels = ReadSubresource(TestDevice(), texture->GetD3D12Resource().Get(), 0);
    // The read-back may hold more than the pixel, so a minimum is asked for and the first four
    // bytes are compared.
    ASSERT_GE(pixels.size(), 4u);
    // The texture's format puts red first, so blue and red change places: 30 20 10 40 has to
    // arrive as 10 20 30 40.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
}

TEST_F(ModelImporterTest, AnEmbeddedImageThatCannotBeDecodedFailsTheModelLikeACorruptFile)
{
    // The JSON still calls these bytes image/png, so the failure comes from decoding and not from
    // reading the model.
    const std::string path = WriteEmbeddedGlb({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // A bad texture is reported by an exception, unlike an unreadable model, for which the import
    // returns null. Without the explicit failure the test would pass if nothing were thrown.
    try {
        ImportStatic(path);
        ADD_FAILURE() << "the import went through";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "The texture \"" + path +
                                                 "*0\" could not be loaded: it is in none of the image formats the "
                                                 "program reads.");
    }
}

TEST_F(ModelImporterTest, VerticesIndicesBoundsAndNodeNamesOfAStaticModel)
{
    const std::string path = WriteMultiMaterialObj();
    const auto root = ImportStatic(path, false);
    ASSERT_NE(root, nullptr);
    // rfind with start 0 can match at the beginning alone, so a result of 0 means "starts with the
    // path".
    EXPECT_EQ(root->GetName().rfind(path, 0), 0u) << root->GetName();
    const std::vector<MeshRecord> records = Records(root);
    const MeshRecord& painted = ByMaterial(records, "Painted");
    EXPECT_EQ(painted.nodeName.rfind(path, 0), 0u) << painted.nodeName;
    EXPECT_EQ(painted.material.TextureFlags & TextureFlag_InvertNormalY, 0u);

    // The quad x, y in [0, 1] at z = 0: four vertices, two triangles covering them.
    ASSERT_EQ(painted.vertices.size(), 4u);
    ASSERT_EQ(painted.indices.size(), 6u);
    for (uint32_t index : painted.indices)
        EXPECT_LT(index, 4u);
    for (const MeshVertex& v : painted.vertices) {
        // Exact comparison is fine here, as 0 and 1 have exact float values.
        EXPECT_TRUE((v.position.x == 0.0f || v.position.x == 1.0f) && (v.position.y == 0.0f || v.position.y == 1.0f));
        // Left-handed: the +Z normal of the file points to -Z; v is flipped for the top-left origin.
        EXPECT_FLOAT_EQ(v.normal.z, -1.0f);
        EXPECT_FLOAT_EQ(v.texcoord.y, 1.0f - v.position.y);
        // The sign is left open; the test asks just that the tangent lies along the x axis.
        EXPECT_FLOAT_EQ(std::abs(v.tangent.x), 1.0f) << "tangents are generated";
        // The bone index is unsigned, so for a weight that is not negative the sum is zero when
        // both are: a static mesh carries no bone influence.
        EXPECT_EQ(v.weights.x + v.boneIndices[0], 0.0f);
    }
    EXPECT_FLOAT_EQ(painted.box.Center.x, 0.5f);
    EXPECT_FLOAT_EQ(painted.box.Extents.y, 0.5f);
    EXPECT_FLOAT_EQ(painted.box.Extents.z, 0.0f);
    // The sphere reaches the corners of the unit quad: the half extents (0.5, 0.5, 0) have the
    // length √0.5, about 0.707.
    EXPECT_FLOAT_EQ(painted.mesh->GetSphere().Radius, std::sqrt(0.5f));
}

TEST_F(ModelImporterTest, CachedQuadsAreSplitIntoTwoTriangles)
{
    // The importer triangulates fresh imports itself; a quad can only come through a cache.
    const auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    SaveAsCache(*scene, "models/quad.obj");
    const auto root = ImportStatic("models/quad.obj");
    ASSERT_NE(root, nullptr);
    const std::vector<MeshRecord> records = Records(root);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nodeName, "models/quad.objMade");
    // The quad is split as a fan around its first corner: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2,
    // 3).
    EXPECT_EQ(records[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(ModelImporterTest, ModelsThatCannotBeReadOrBreakTheirIndicesAreRefusedWithAMessage)
{
    // SaveAsCache writes a matching digest, so this cache is accepted as intact and the refusal
    // has to come from the check of its contents. The mesh has vertices 0 to 2, and the face names
    // 7.
    auto badFace = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 7}});
    SaveAsCache(*badFace, "models/badface.obj");
    auto badMaterial = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    // The scene has one material, so 0 is the one valid index.
    badMaterial->mMeshes[0]->mMaterialIndex = 4;
    SaveAsCache(*badMaterial, "models/badmaterial.obj");
    WriteText("models/broken.obj", "v 0 0 0\nf 1 2 3 4 5\nthis is not a model\n");

    const struct {
        const char* path;
        const char* says;
    } cases[] = {{"models/absent.obj", "models/absent.obj: model not imported"},
                 {"models/broken.obj", "models/broken.obj: model not imported"},
                 {"models/badface.obj", "models/badface.obj: model refused: mesh 0 face 0 names vertex 7 of 3"},
                 {"models/badmaterial.obj", "models/badmaterial.obj: model refused: mesh 0 uses material 4 of 1"}};
    for (const auto& c : cases) {
        for (bool skinned : {false, true}) {
            ::testing::internal::CaptureStderr();
            // Created anew for each run and expected to stay null, since a refused model must not
            // deliver bone data.
            std::shared_ptr<SkinnedData> data;
            const auto root = skinned ? ImportSkinned(c.path, data) : ImportStatic(c.path);
            // Capturing ends before the checks, so their own failure output is not swallowed.
            const std::string messages = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(root, nullptr) << c.path;
            EXPECT_EQ(data, nullptr) << c.path;
            // Looks for a part of the output, because other messages may stand around it.
            EXPECT_NE(messages.find(c.says), std::string::npos) << c.path << " said: " << messages;
        }
    }
    // A failed import must not leave a cache that a later import would take for the model.
    EXPECT_FALSE(std::filesystem::exists("models/absent.assbin"));
    EXPECT_FALSE(std::filesystem::exists("models/broken.assbin"));
}

// ---------------------------------------------------------------------------------------------
// Skinned models

std::shared_ptr<SceneNode> FindNode(const std::shared_ptr<SceneNode>& node, const std::string& name)
{
    // Searches depth first and compares the full name, model path included. Without a match the
    // result is null.
    if (node->GetName() == name)
        return node;
    for (const auto& child : node->GetChildren())
        if (auto found = FindNode(child, name))
            return found;
    return nullptr;
}

// Looks vertices up by position because an importer may reorder them. The result refers into
// `vertices`, which must outlive it.
const MeshVertex& VertexAt(const std::vector<MeshVertex>& vertices, float x, float y)
{
    for (const MeshVertex& v : vertices)
        if (v.position.x == x && v.position.y == y && v.position.z == 0.0f)
            return v;
    throw std::runtime_error("no vertex at " + std::to_string(x) + ", " + std::to_string(y));
}

// p × Σ weight × transpose(final), the fourth weight being what the other three leave.
XMFLOAT3 Skin(const MeshVertex& v, const std::vector<XMFLOAT4X4>& finals)
{
    // A vertex stores three weights, and the fourth follows from their sum being 1: (0.5, 0.5, 0)
    // leaves 0.
    const float w[4] = {v.weights.x, v.weights.y, v.weights.z, 1.0f - v.weights.x - v.weights.y - v.weights.z};
    XMVECTOR sum = XMVectorZero();
    for (int i = 0; i < 4; ++i) {
        // The final transforms are stored transposed, while XMVector3Transform multiplies a row
        // vector, so they are turned back first. Unused slots name bone 0 with weight 0 and add
        // nothing.
        const XMMATRIX m = XMMatrixTranspose(XMLoadFloat4x4(&finals[v.boneIndices[i]]));
        sum = XMVectorAdd(sum, XMVectorScale(XMVector3Transform(XMLoadFloat3(&v.position), m), w[i]));
    }
    XMFLOAT3 out;
    XMStoreFloat3(&out, sum);
    return out;
}

TEST_F(ModelImporterTest, ATwoBoneChainCarriesItsInfluencesClipAndFinalTransforms)
{
    const std::string path = WriteTwoBoneChainGltf();
    std::shared_ptr<SkinnedData> data;
    const auto root = ImportSkinned(path, data);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(data, nullptr);
    const std::vector<MeshRecord> records = Records(root);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nodeName, path + "Body");
    // Node transforms turn to row vectors: the child joint's offset lands in row 3.
    const auto child = FindNode(root, path + "Child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetToParent().m[3][1], 1.0f);
    // With column vectors the offset would stand here instead, so a zero shows that the matrix was
    // really transposed.
    EXPECT_EQ(child->GetToParent().m[1][3], 0.0f);
    EXPECT_EQ(child->GetParent(), FindNode(root, path + "Root"));
    // The base colour texture fills the diffuse slot; the roughness factor alone sets no texture
    // flag.
    EXPECT_EQ(records[0].material.TextureFlags, TextureFlag_Diffuse);
    ASSERT_EQ(records[0].indices.size(), 6u);

    // Root is bone 0, Child bone 1; one influence gives (b, 0, 0, 0) with (w, 0, 0).
    const struct {
        float x, y;
        uint8_t indices[4];
        float weights[3];
    } expected[] = {{0, 0, {0, 0, 0, 0}, {1, 0, 0}},
                    {0, 1, {1, 0, 0, 0}, {1, 0, 0}},
                    {1, 0, {0, 1, 0, 0}, {0.5f, 0.5f, 0}},
                    {1, 1, {1, 0, 0, 0}, {1, 0, 0}}};
    for (const auto& e : expected) {
        // The lookup is by corner, so the table need not follow the order of the vertex buffer.
        const MeshVertex& v = VertexAt(records[0].vertices, e.x, e.y);
        EXPECT_EQ(std::memcmp(v.boneIndices, e.indices, 4), 0) << e.x << ", " << e.y;
        EXPECT_FLOAT_EQ(v.weights.x, e.weights[0]) << e.x << ", " << e.y;
        EXPECT_FLOAT_EQ(v.weights.y, e.weights[1]) << e.x << ", " << e.y;
        EXPECT_FLOAT_EQ(v.weights.z, e.weights[2]) << e.x << ", " << e.y;
    }

    // XRoot is a node above the joints but not one of them, so it does not count as a bone.
    EXPECT_EQ(data->GetBoneCount(), 2u);
    // One parent index per bone: Child's parent is bone 0, and Root, with no bone above it, also
    // has 0.
    EXPECT_EQ(data->boneHierarchy, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(data->GetFirstClipName(), "Bend");
    EXPECT_FLOAT_EQ(data->GetClipEndTime("Bend"), 2.0f);

    // The child turns about its joint at (0, 1, 0): 45 degrees at 1 s, 90 at 2 s.
    const struct {
        float seconds;
        XMFLOAT3 tip;  // where (1, 1, 0) goes
        XMFLOAT3 seam; // (1, 0, 0), half on each bone: halfway between staying and turning
    } poses[] = {{0.0f, {1, 1, 0}, {1, 0, 0}},
                 {1.0f, {0.70710678f, 1.70710678f, 0}, {1.20710678f, 0.5f, 0}},
                 {2.0f, {0, 2, 0}, {1, 1, 0}}};
    // At 1 s the tip lies at (1, 0) from the joint, turns to (0.7071, 0.7071) and lands at
    // (0.7071, 1.7071). The seam vertex lies at (1, -1), turns to (1.4142, 0) and would land at
    // (1.4142, 1); the mean of that and its rest position (1, 0) is (1.2071, 0.5).
    for (const auto& pose : poses) {
        // Sized for the largest skeleton, not for the two bones in use.
        std::vector<XMFLOAT4X4> finals(SkinnedData::MaxBones);
        data->GetFinalTransforms("Bend", pose.seconds, finals);
        // The third corner hangs on Root alone, which has no keys, so it must stay at the origin
        // in every pose.
        for (const auto& [corner, at] : {std::pair{XMFLOAT2(1, 1), pose.tip}, std::pair{XMFLOAT2(1, 0), pose.seam},
                                         std::pair{XMFLOAT2(0, 0), XMFLOAT3(0, 0, 0)}}) {
            const XMFLOAT3 moved = Skin(VertexAt(records[0].vertices, corner.x, corner.y), finals);
            EXPECT_NEAR(moved.x, at.x, 1e-5f) << "vertex " << corner.x << ", " << corner.y << " at " << pose.seconds;
            EXPECT_NEAR(moved.y, at.y, 1e-5f) << "vertex " << corner.x << ", " << corner.y << " at " << pose.seconds;
            EXPECT_NEAR(moved.z, at.z, 1e-5f) << "vertex " << corner.x << ", " << corner.y << " at " << pose.seconds;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The cache

TEST_F(ModelImporterTest, TheSecondImportReadsOnlyTheCacheAndGivesTheSameTree)
{
    const std::string staticPath = WriteMultiMaterialObj();
    const std::string skinnedPath = WriteTwoBoneChainGltf();
    std::shared_ptr<SkinnedData> firstData, secondData;
    const std::vector<MeshRecord> staticFirst = Records(ImportStatic(staticPath, true));
    const std::vector<MeshRecord> skinnedFirst = Records(ImportSkinned(skinnedPath, firstData));
    // Checked before the sources are deleted, so that a missing cache is reported as such.
    ASSERT_TRUE(std::filesystem::is_regular_file("models/multi.assbin"));
    ASSERT_TRUE(std::filesystem::is_regular_file("models/chain/chain.assbin"));

    // With these files gone, an import that went back to the model would fail. The TGA files stay,
    // because these models refer to their textures by file name.
    for (const char* model :
         {"models/multi.obj", "models/multi.mtl", "models/chain/chain.gltf", "models/chain/chain.bin"})
        std::filesystem::remove(model);
    ExpectSameRecords(Records(ImportStatic(staticPath, true)), staticFirst);
    ExpectSameRecords(Records(ImportSkinned(skinnedPath, secondData)), skinnedFirst);

    ASSERT_NE(secondData, nullptr);
    std::vector<XMFLOAT4X4> first(SkinnedData::MaxBones), second(SkinnedData::MaxBones);
    // 1.5 s lies between the keys at 1 and 2 s, so interpolated values are compared as well as
    // stored ones.
    firstData->GetFinalTransforms("Bend", 1.5f, first);
    secondData->GetFinalTransforms("Bend", 1.5f, second);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(XMFLOAT4X4)), 0);
    EXPECT_EQ(secondData->boneOffsets.size(), firstData->boneOffsets.size());
}

TEST_F(ModelImporterTest, ACorruptCacheFallsBackToTheModelAndIsRewritten)
{
    // The first import leaves a cache and its digest. Overwriting the cache alone makes the two
    // disagree, and the next import has to go back to the model.
    const std::string path = WriteMultiMaterialObj();
    const std::vector<MeshRecord> fresh = Records(ImportStatic(path));
    WriteText("models/multi.assbin", "ASSIMP.binary-dump. but nothing after it");

    ::testing::internal::CaptureStderr();
    const std::vector<MeshRecord> fallback = Records(ImportStatic(path));
    const std::string messages = ::testing::internal::GetCapturedStderr();
    ExpectSameRecords(fallback, fresh);
    // The user must be told which cache was passed over, so its path has to be in the message.
    EXPECT_NE(messages.find("models/multi.assbin"), std::string::npos) << messages;

    // The rewritten cache serves the next import on its own.
    std::filesystem::remove(path);
    ExpectSameRecords(Records(ImportStatic(path)), fresh);
}

// The cache reader trusts what a cache declares; a cache damaged past its header (a flipped
// byte) or one without its digest is never handed to it.
TEST_F(ModelImporterTest, ACacheThatDoesNotMatchItsDigestIsImportedAgain)
{
    const std::string path = WriteMultiMaterialObj();
    const std::vector<MeshRecord> fresh = Records(ImportStatic(path));
    const std::filesystem::path cache = "models/multi.assbin";
    const struct {
        const char* name;
        // The functions capture `cache` by reference, so they may be called only while this test
        // runs.
        std::function<void()> spoil;
    } cases[] = {
        {"flipped byte",
         [&] {
             // Opening for reading and writing together keeps the existing content; writing alone
             // would truncate the file.
             std::fstream file(cache, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(static_cast<std::streamoff>(std::filesystem::file_size(cache) / 2));
             // XOR with a value other than zero is sure to change the byte, and the file keeps its
             // size. peek reads without moving on.
             const char byte = static_cast<char>(file.peek() ^ 0x5A);
             // A file stream needs a seek between reading and writing. The stream closes when the
             // lambda ends, so the change is on disk before the digest is checked.
             file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(cache) / 2));
             file.put(byte);
         }},
        {"digest removed", [&] { std::filesystem::remove(CacheDigestPathOf(cache)); }},
    };
    for (const auto& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        // Each case starts from an intact cache, which the one before it has to have restored.
        ASSERT_TRUE(CacheMatchesDigest(cache));
        spoiled.spoil();
        // Confirms that the damage is noticed; otherwise the import below would prove nothing.
        EXPECT_FALSE(CacheMatchesDigest(cache));
        ::testing::internal::CaptureStderr();
        const std::vector<MeshRecord> again = Records(ImportStatic(path));
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ExpectSameRecords(again, fresh);
        EXPECT_NE(messages.find("digest"), std::string::npos) << messages;
        EXPECT_TRUE(CacheMatchesDigest(cache)) << "the cache is rewritten with its digest";
    }
}

} // namespace
