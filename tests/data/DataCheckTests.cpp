// Checks the demo world's data set as the program finds it in the run directory: every XML
// file parses, every world entry names a readable description, every texture decodes through
// the engine's readers with the format the materials need, and every model imports with the
// engine's post-processing and meets what the skinned importer requires.

#include "DemoDataSet.h"

#include <DirectXTex.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace demodata;

namespace {

// ---------------------------------------------------------------------------------------
// The files

const fs::path DataFolder = "data";

// The extension includes its dot and is compared exactly, so ".XML" does not match ".xml". The
// walk enters subfolders. A folder that does not exist makes the iterator throw, which fails the
// calling test instead of giving an empty list.
std::vector<fs::path> FilesBelow(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps failure messages in the same order
    // on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// The actor entries of a world file: children of World/Actors (main menu form) or of the
// first top-level Actors element (loading-sequence form).
pugi::xml_node ActorsOf(const pugi::xml_document& world)
{
    // In pugixml, child() of a null node is again a null node, so the chain needs no check for a
    // missing World element.
    if (const auto actors = world.child("World").child("Actors"))
        return actors;
    // With neither form present this is a null node, whose children() is empty: callers loop zero
    // times and do not crash.
    return world.child("Actors");
}

pugi::xml_node SceneOf(const pugi::xml_document& world)
{
    if (const auto scene = world.child("World").child("Scene"))
        return scene;
    return world.child("Scene");
}

// ---------------------------------------------------------------------------------------
// XML

TEST(DataXmlTest, EveryXmlFileParses)
{
    std::vector<fs::path> files = FilesBelow(DataFolder, ".xml");
    // The search covers only the data folder, so the world files are added by name.
    for (const char* world : WorldFiles)
        files.emplace_back(world);
    // Without this minimum an almost empty run directory would pass, because the loop would have
    // little or nothing to check.
    ASSERT_GE(files.size(), 10u) << "the run directory holds no data set";
    for (const auto& file : files) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_file(file.c_str());
        EXPECT_TRUE(result) << file << ": " << result.description() << " at byte " << result.offset;
    }
}

TEST(DataXmlTest, EveryWorldEntryNamesADescriptionWithAnActorElement)
{
    for (const char* worldFile : WorldFiles) {
        pugi::xml_document world;
        ASSERT_TRUE(world.load_file(worldFile)) << worldFile;
        std::set<std::string> names;
        size_t entries = 0;
        for (const pugi::xml_node entry : ActorsOf(world).children()) {
            ++entries;
            const std::string name = entry.attribute("name").value();
            EXPECT_FALSE(name.empty()) << worldFile << ": an entry has no name";
            // insert() reports false in second when the name is already in the set. Two entries
            // without a name also collide here, since both read as the empty string.
            EXPECT_TRUE(names.insert(name).second) << worldFile << ": the name " << name << " is used twice";
            pugi::xml_document description;
            const std::string resource = entry.attribute("resource").value();
            // An entry without a resource attribute gives an empty path, which fails to load. The
            // assertion ends the whole test, so later entries and worlds are not looked at until
            // this one loads.
            ASSERT_TRUE(description.load_file(resource.c_str())) << worldFile << ": " << name << " names " << resource;
            EXPECT_TRUE(description.child("Actor")) << resource << " has no Actor element";
        }
        EXPECT_GE(entries, 5u) << worldFile;
    }
}

// The main menu world selects an actor that exists, sets background and fog, and animates
// actors that exist with keys in ascending time order.
TEST(DataXmlTest, MainMenuSceneSettingsNameActorsOfTheWorld)
{
    pugi::xml_document world;
    ASSERT_TRUE(world.load_file("main_menu.xml"));
    std::set<std::string> names;
    for (const pugi::xml_node entry : ActorsOf(world).children())
        names.insert(entry.attribute("name").value());
    const pugi::xml_node scene = SceneOf(world);
    // child_value() gives an empty string when SelectName is missing, which then counts as a name
    // that no named actor has.
    EXPECT_EQ(names.count(scene.child("Camera").child_value("SelectName")), 1u);
    EXPECT_TRUE(scene.child("BackgroundColor"));
    EXPECT_TRUE(scene.child("Fog").child("FogColor"));
    const pugi::xml_node animations = scene.child("ActorAnimations");
    EXPECT_FLOAT_EQ(animations.attribute("TotalTimeSec").as_float(), 34.0f);
    size_t tracks = 0;
    for (const pugi::xml_node track : animations.children()) {
        ++tracks;
        const std::string actor = track.child_value("AnimationForActorName");
        EXPECT_EQ(names.count(actor), 1u) << "animation of a missing actor " << actor;
        // Each track starts again from 0 and the comparison is strict. Times 2, 5, 9 pass; 2, 5, 5
        // fail at the third key. A first key at 0 fails too, as does a key without TimePosSec,
        // because its missing text reads as 0.
        float last = 0.0f;
        for (const pugi::xml_node key : track.children("RelativeKeyframe")) {
            const float time = key.child("TimePosSec").text().as_float();
            EXPECT_GT(time, last) << actor << ": keys must be in ascending time order";
            last = time;
        }
    }
    EXPECT_GE(tracks, 3u);
}

// ---------------------------------------------------------------------------------------
// Textures

HRESULT ReadTexture(const TextureCase& texture, DirectX::TexMetadata& metadata, DirectX::ScratchImage& image)
{
    const std::wstring path = (fs::path(TextureFolder) / texture.file).wstring();
    switch (texture.reader) {
    case Reader::Dds:
        // The flag turns legacy BGR layouts into RGB order, so the format in the metadata is the
        // RGB one the table is compared with.
        return DirectX::LoadFromDDSFile(path.c_str(), DirectX::DDS_FLAGS_FORCE_RGB, &metadata, image);
    case Reader::Tga:
        return DirectX::LoadFromTGAFile(path.c_str(), DirectX::TGA_FLAGS_NONE, &metadata, image);
    case Reader::Hdr:
        return DirectX::LoadFromHDRFile(path.c_str(), &metadata, image);
    // Ignoring the sRGB tag of an image file keeps the reported format independent of that
    // metadata, and forcing RGB does the same for the channel order.
    case Reader::Wic:
        return DirectX::LoadFromWICFile(path.c_str(), DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_IGNORE_SRGB,
                                        &metadata, image, nullptr);
    }
    // Reached only when reader holds none of the four values. Callers compare with S_OK, so such
    // an entry fails its test.
    return E_FAIL;
}

// Only the listed UNORM formats count as compressed. sRGB, signed and BC6H formats return false,
// so a table entry in one of them gets the full-chain and block-size checks only after its format
// is added here.
bool IsBlockCompressed(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_BC1_UNORM || format == DXGI_FORMAT_BC2_UNORM || format == DXGI_FORMAT_BC3_UNORM ||
           format == DXGI_FORMAT_BC4_UNORM || format == DXGI_FORMAT_BC5_UNORM || format == DXGI_FORMAT_BC7_UNORM;
}

// Counts the levels down to 1x1, including the top one. For 256x64 the longer side takes eight
// halvings to reach 1, which gives 9 levels; for 5x5 the sides go 5, 2, 1, which gives 3.
size_t FullMipCount(size_t width, size_t height)
{
    size_t levels = 1;
    while (width > 1 || height > 1) {
        // The shorter side reaches 1 first and must stay there, since 1 / 2 would give 0. In the
        // 256x64 case the height is 1 from the seventh level on.
        width = std::max<size_t>(1, width / 2);
        height = std::max<size_t>(1, height / 2);
        ++levels;
    }
    return levels;
}

TEST(DataTextureTest, EveryTextureReadsWithItsExpectedFormatAndSize)
{
    for (const TextureCase& texture : Textures) {
        SCOPED_TRACE(texture.file);
        DirectX::TexMetadata metadata;
        DirectX::ScratchImage image;
        // The metadata is meaningful only after a successful read, so a failure must stop here
        // before the fields below are compared.
        ASSERT_EQ(ReadTexture(texture, metadata, image), S_OK);
        EXPECT_EQ(metadata.format, texture.format);
        EXPECT_EQ(metadata.width, texture.width);
        EXPECT_EQ(metadata.height, texture.height);
        EXPECT_EQ(metadata.mipLevels, texture.mipLevels);
        EXPECT_EQ(metadata.dimension, DirectX::TEX_DIMENSION_TEXTURE2D);
        EXPECT_EQ(metadata.arraySize, 1u);
        // Mips of block-compressed textures cannot be generated on the GPU: the file holds
        // them all, from a top level whose sides are multiples of the block size.
        if (IsBlockCompressed(metadata.format)) {
            EXPECT_EQ(metadata.mipLevels, FullMipCount(metadata.width, metadata.height));
            EXPECT_EQ(metadata.width % 4, 0u);
            EXPECT_EQ(metadata.height % 4, 0u);
        }
    }
}

// The reverse of the test above, which starts from the table: this one starts from the folder.
// Subfolders are not entered, but a subfolder is itself an entry and fails as an unlisted name.
TEST(DataTextureTest, EveryTextureFileIsChecked)
{
    std::set<std::string> listed;
    for (const TextureCase& texture : Textures)
        listed.insert(texture.file);
    for (const auto& entry : fs::directory_iterator(fs::path(TextureFolder)))
        EXPECT_EQ(listed.count(entry.path().filename().string()), 1u) << entry.path() << " is not in the table";
}

// The glow map carries light brighter than white for the bloom of the bulb.
TEST(DataTextureTest, TheGlowMapHoldsValuesAboveOne)
{
    DirectX::TexMetadata metadata;
    DirectX::ScratchImage image;
    const auto glow = std::find_if(std::begin(Textures), std::end(Textures),
                                   [](const TextureCase& t) { return std::string(t.file) == "glow.hdr"; });
    // Must come before the iterator is dereferenced; without a glow.hdr entry it would point past
    // the end of the table.
    ASSERT_NE(glow, std::end(Textures));
    ASSERT_EQ(ReadTexture(*glow, metadata, image), S_OK);
    // The HDR reader delivers four 32-bit floats per texel, so a 64x32 image would hold 64 * 32 *
    // 4 = 8192 values. Alpha is part of the search, but at 1 it cannot be the maximum that passes
    // the lower bound.
    const float* texels = reinterpret_cast<const float*>(image.GetPixels());
    const float brightest = *std::max_element(texels, texels + metadata.width * metadata.height * 4);
    EXPECT_GT(brightest, 4.0f);
    EXPECT_LT(brightest, 5.0f);
}

// ---------------------------------------------------------------------------------------
// Models

constexpr unsigned MaxBones = 96;

// The returned scene belongs to the importer and dies with it, or with its next read, so the
// caller must keep the importer alive while using the scene. The result is null when the import
// fails.
const aiScene* Import(Assimp::Importer& importer, const ModelCase& model)
{
    // Properties must be set before ReadFile, which runs the post-processing. The angle is in
    // degrees and concerns generated smooth normals: faces that meet at more than 80 degrees keep
    // a hard edge.
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    // When meshes are sorted by primitive type, this drops the point and line parts, leaving the
    // pure triangle meshes that CheckMeshes demands.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    return importer.ReadFile(model.path, model.kind == ModelKind::Static ? StaticImportFlags : SkinnedImportFlags);
}

// Searches depth first, parent before children, and returns the first exact match. The start node
// must not be null.
const aiNode* FindNode(const aiNode* node, const std::string& name)
{
    if (name == node->mName.C_Str())
        return node;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = FindNode(node->mChildren[i], name))
            return found;
    return nullptr;
}

// The first node (depth first) whose name is one of the bones, or null.
const aiNode* FirstBoneNode(const aiNode* node, const std::set<std::string>& bones)
{
    if (bones.count(node->mName.C_Str()))
        return node;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = FirstBoneNode(node->mChildren[i], bones))
            return found;
    return nullptr;
}

// Repeated names are kept on purpose of the caller's count: CheckSkinning compares the length of
// this list with a set to find duplicates.
void CollectSubtree(const aiNode* node, std::vector<std::string>& names)
{
    names.emplace_back(node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        CollectSubtree(node->mChildren[i], names);
}

// A default aiMatrix4x4 is the identity. Each element may differ by up to 1e-6, which absorbs
// rounding in the file or importer.
bool IsIdentity(const aiMatrix4x4& m)
{
    return m.Equal(aiMatrix4x4(), 1e-6f);
}

// A failed ASSERT in this helper leaves only the helper; the calling test goes on with its next
// check.
void CheckMeshes(const aiScene& scene, const ModelCase& model)
{
    ASSERT_GT(scene.mNumMeshes, 0u);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        SCOPED_TRACE(std::string("mesh ") + mesh.mName.C_Str());
        // The field is a bit mask, so equality also rejects a mesh that mixes triangles with
        // another primitive type.
        EXPECT_EQ(mesh.mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_TRIANGLE));
        EXPECT_TRUE(mesh.HasNormals()) << "skinned models get no generated normals: the file must carry them";
        EXPECT_TRUE(mesh.HasTextureCoords(0));
        if (model.kind == ModelKind::Static) {
            EXPECT_TRUE(mesh.HasTangentsAndBitangents());
        }
        EXPECT_LT(mesh.mMaterialIndex, scene.mNumMaterials);
        // Indices count from 0: in a mesh of 24 vertices, 23 is the last valid one and 24 fails.
        // The count of three is asserted first because the inner loop reads exactly three indices.
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            ASSERT_EQ(mesh.mFaces[f].mNumIndices, 3u);
            for (unsigned k = 0; k < 3; ++k)
                ASSERT_LT(mesh.mFaces[f].mIndices[k], mesh.mNumVertices);
        }
    }
}

// Each material a mesh uses has exactly the expected texture types, each a bare file name
// found in the texture folder; opacity (which would hide the mesh from the main pass) is 1.
void CheckMaterials(const aiScene& scene, const ModelCase& model)
{
    std::set<std::string> used;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        // Materials are reached through the meshes, so a material in the file that no mesh refers
        // to is not checked.
        const aiMaterial& material = *scene.mMaterials[scene.mMeshes[m]->mMaterialIndex];
        const std::string name = material.GetName().C_Str();
        used.insert(name);
        const auto expected = std::find_if(model.materials.begin(), model.materials.end(),
                                           [&](const MaterialCase& t) { return name == t.name; });
        ASSERT_NE(expected, model.materials.end()) << "unexpected material " << name;
        std::set<aiTextureType> present;
        // Going through every type, not just the expected ones, lets the set comparison below
        // report extra textures as well as missing ones.
        for (int type = aiTextureType_NONE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
            const auto textureType = static_cast<aiTextureType>(type);
            if (material.GetTextureCount(textureType) == 0)
                continue;
            present.insert(textureType);
            aiString path;
            ASSERT_EQ(material.GetTexture(textureType, 0, &path), aiReturn_SUCCESS);
            const fs::path file(path.C_Str());
            // A path such as "textures/wood.png" differs from its file name "wood.png" and fails
            // here, while the existence check below still looks for "wood.png" in the texture
            // folder.
            EXPECT_EQ(file, file.filename()) << name << ": texture paths are bare file names";
            EXPECT_TRUE(fs::is_regular_file(fs::path(TextureFolder) / file.filename())) << name << ": " << file;
        }
        EXPECT_EQ(present, std::set<aiTextureType>(expected->fileTextures.begin(), expected->fileTextures.end()))
            << name;
        // Get leaves the variable unchanged when the material lacks the key, so a missing opacity
        // counts as 1 and a missing shininess as 128.
        float opacity = 1.0f;
        material.Get(AI_MATKEY_OPACITY, opacity);
        EXPECT_FLOAT_EQ(opacity, 1.0f) << name;
        float shininess = 128.0f;
        material.Get(AI_MATKEY_SHININESS, shininess);
        EXPECT_GT(shininess, 1.0f) << name << ": a specular power near 0 lights the whole surface";
    }
    // Every used name was found in the table above, so with distinct table names an equal count
    // means that no table entry is left without a mesh.
    EXPECT_EQ(used.size(), model.materials.size());
}

// What the bone animation needs: at most 96 bones, unique and named like nodes; the skeleton
// (the subtree from the first bone node) holds exactly the mesh bones; the ancestors above it
// are identity; one clip with time; and every bone has translation, rotation and scale keys.
void CheckSkinning(const aiScene& scene)
{
    // Names are gathered over all meshes, and a bone shared by several meshes counts once towards
    // the limit.
    std::set<std::string> bones;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        ASSERT_TRUE(mesh.HasBones());
        // Assimp stores weights per bone; this turns them round into a list per vertex, so that
        // the number and sum of influences can be checked for each vertex.
        std::vector<std::vector<float>> influences(mesh.mNumVertices);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            bones.insert(bone.mName.C_Str());
            EXPECT_TRUE(FindNode(scene.mRootNode, bone.mName.C_Str())) << bone.mName.C_Str();
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                ASSERT_LT(bone.mWeights[w].mVertexId, mesh.mNumVertices);
                influences[bone.mWeights[w].mVertexId].push_back(bone.mWeights[w].mWeight);
            }
        }
        // Weights 0.5, 0.3 and 0.2 pass. Weights 0.5 and 0.3 alone sum to 0.8 and fail, as does a
        // vertex with five influences whatever their sum.
        for (const auto& weights : influences) {
            ASSERT_GE(weights.size(), 1u) << "every vertex follows a bone";
            ASSERT_LE(weights.size(), 4u);
            float sum = 0.0f;
            for (float w : weights)
                sum += w;
            EXPECT_NEAR(sum, 1.0f, 1e-4f);
        }
    }
    ASSERT_LE(bones.size(), MaxBones);

    // If the bones lay in two separate branches, only the first branch would be collected, and the
    // set comparison below would fail for the bones of the other.
    const aiNode* skeletonRoot = FirstBoneNode(scene.mRootNode, bones);
    ASSERT_TRUE(skeletonRoot);
    std::vector<std::string> skeleton;
    CollectSubtree(skeletonRoot, skeleton);
    EXPECT_EQ(std::set<std::string>(skeleton.begin(), skeleton.end()), bones) << "skeleton = mesh bones";
    // The set comparison hides duplicates: five nodes of which two share a name give a set of 4
    // against a list of 5, and only the sizes show it.
    EXPECT_EQ(skeleton.size(), bones.size()) << "node names are unique";
    // The climb starts at the parent, so the skeleton root may have a transform of its own. It
    // ends above the scene root, whose parent is null.
    for (const aiNode* above = skeletonRoot->mParent; above; above = above->mParent)
        EXPECT_TRUE(IsIdentity(above->mTransformation)) << above->mName.C_Str() << " is ignored, so must be identity";
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (const std::string& name : skeleton)
            EXPECT_NE(name, scene.mMeshes[m]->mName.C_Str()) << "mesh nodes stay outside the skeleton";

    ASSERT_EQ(scene.mNumAnimations, 1u) << "with several clips the first is not defined";
    const aiAnimation& clip = *scene.mAnimations[0];
    EXPECT_GT(clip.mTicksPerSecond, 0.0);
    EXPECT_GT(clip.mDuration, 0.0);
    std::set<std::string> animated;
    for (unsigned c = 0; c < clip.mNumChannels; ++c) {
        const aiNodeAnim& channel = *clip.mChannels[c];
        EXPECT_EQ(bones.count(channel.mNodeName.C_Str()), 1u) << "channel of a node outside the skeleton";
        EXPECT_GT(channel.mNumPositionKeys, 0u) << channel.mNodeName.C_Str();
        EXPECT_GT(channel.mNumRotationKeys, 0u) << channel.mNodeName.C_Str();
        EXPECT_GT(channel.mNumScalingKeys, 0u) << channel.mNodeName.C_Str();
        animated.insert(channel.mNodeName.C_Str());
    }
    // The channels were already checked to name bones; this comparison also finds a bone that has
    // no channel.
    EXPECT_EQ(animated, bones) << "every bone needs a channel, else its rest pose is lost";
}

TEST(DataModelTest, EveryModelImportsWithTheEnginesPostProcessing)
{
    for (const ModelCase& model : Models()) {
        SCOPED_TRACE(model.path);
        // A new importer for each model frees the previous scene at the end of its turn, and it
        // must outlive the checks that read the scene.
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, model);
        ASSERT_TRUE(scene) << importer.GetErrorString();
        EXPECT_FALSE(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE);
        CheckMeshes(*scene, model);
        CheckMaterials(*scene, model);
        if (model.kind == ModelKind::Skinned)
            CheckSkinning(*scene);
        else
            EXPECT_EQ(scene->mNumAnimations, 0u);
    }
}

TEST(DataModelTest, EveryModelFileIsChecked)
{
    std::set<std::string> listed;
    // Normalising both sides makes different spellings of one path equal, such as
    // "data/models/./a.obj" and "data/models/a.obj".
    for (const ModelCase& model : Models())
        listed.insert(fs::path(model.path).lexically_normal().string());
    for (const char* extension : {".obj", ".gltf", ".fbx", ".dae", ".3ds", ".x"})
        for (const auto& file : FilesBelow(DataFolder / "models", extension))
            EXPECT_EQ(listed.count(file.lexically_normal().string()), 1u) << file << " is not in the table";
}

// Each model path is read by one importer kind (the cache beside the model is shared) and
// with one normal-map convention, and every Mesh path of a description is a model of the table.
TEST(DataModelTest, DescriptionsUseEachModelAsTheTableSays)
{
    // Keys are the paths exactly as the table spells them, with no normalising, so a description
    // must use the same spelling. The values point into the table, which has to outlive the map.
    std::map<std::string, const ModelCase*> models;
    for (const ModelCase& model : Models())
        models.emplace(model.path, &model);
    std::set<std::string> used;
    for (const auto& file : FilesBelow(DataFolder / "actors", ".xml")) {
        pugi::xml_document description;
        ASSERT_TRUE(description.load_file(file.c_str()));
        for (const pugi::xml_node component : description.child("Actor").children()) {
            const std::string name = component.name();
            if (name != "MeshComponent" && name != "AnimationComponent")
                continue;
            const auto model = models.find(component.child_value("Mesh"));
            // Also catches a component without a Mesh element, whose path reads as empty. The
            // iterator may be dereferenced only after this check.
            ASSERT_NE(model, models.end()) << file << ": " << component.child_value("Mesh");
            used.insert(model->first);
            EXPECT_EQ(model->second->kind, name == "MeshComponent" ? ModelKind::Static : ModelKind::Skinned) << file;
            // A missing IsInvYNormalTexture element reads as false, so it agrees only with a table
            // entry that does not invert.
            EXPECT_EQ(model->second->invertNormalY, component.child("IsInvYNormalTexture").text().as_bool()) << file;
        }
    }
    // Only table paths enter the set, and a model shared by several actors enters once, so equal
    // sizes mean that each model is used.
    EXPECT_EQ(used.size(), models.size()) << "a model no actor uses";
}

} // namespace
