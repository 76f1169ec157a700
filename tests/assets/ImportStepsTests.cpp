// The import steps that need no GPU: reading a model through its cache, checking a scene's
// indices, vertices with bone influences, triangle indices and bounds, skeletons and clips.

#include "ModelFixtures.h"

#include "assets/ContentPath.h"
#include "assets/ImportBudget.h"
#include "assets/MaterialImport.h"
#include "assets/MeshImport.h"
#include "assets/ModelScene.h"
#include "assets/SceneValidation.h"
#include "assets/SkeletonImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace ModelFixtures;

namespace {

// Opens the file in binary mode so bytes come back unchanged, which the comparisons and splices of
// binary buffers below depend on. A file that can't be opened yields an empty string rather than
// an error, so a missing cache simply fails the signature test in IsAssimpCache.
std::string ReadFileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsAssimpCache(const std::filesystem::path& file)
{
    // Passing position 0 to rfind allows a match at the start of the text only, so this is a
    // prefix test that does not search the rest of a large cache. It looks at the signature alone
    // and says nothing about whether the body after it can be read.
    return ReadFileText(file).rfind("ASSIMP.binary-dump.", 0) == 0;
}

// ---------------------------------------------------------------------------------------------
// Reading through the cache

class ModelSceneTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one gets its own
    // ScratchDirectory and no cache written by one test is seen by the next. The tests use
    // relative paths such as "models/chain" throughout.
    ScratchDirectory scratch{"assets-scene"};
};

TEST_F(ModelSceneTest, TheFirstReadWritesTheCacheAndTheSecondReadsOnlyTheCache)
{
    // The first read has to happen while the model files still exist, because it is what leaves
    // the cache behind for the second one.
    const std::string model = WriteTwoBoneChainGltf();
    const ModelScene first = ReadModelScene(model, ModelKind::Skinned);
    ASSERT_NE(first.scene, nullptr);
    EXPECT_FALSE(first.fromCache);
    // The cache sits beside the model, with the model's extension replaced by ".assbin".
    const std::filesystem::path cache = "models/chain/chain.assbin";
    EXPECT_EQ(CachePathOf(model), cache);
    ASSERT_TRUE(IsAssimpCache(cache));

    // Without the model files the cache alone gives the same scene, boxes regenerated.
    std::filesystem::remove("models/chain/chain.gltf");
    // Both files have to go: with the glTF and its buffer still there, a second read that quietly
    // imported again would return the same geometry, and the comparison below would prove nothing
    // about the cache.
    std::filesystem::remove("models/chain/chain.bin");
    const ModelScene second = ReadModelScene(model, ModelKind::Skinned);
    ASSERT_NE(second.scene, nullptr);
    EXPECT_TRUE(second.fromCache);
    // The counts are asserted rather than expected, because the lines after them index mMeshes[0]
    // and walk both vertex arrays; a shorter second array would otherwise be read past its end.
    ASSERT_EQ(second.scene->mNumMeshes, first.scene->mNumMeshes);
    const aiMesh& a = *first.scene->mMeshes[0];
    const aiMesh& b = *second.scene->mMeshes[0];
    ASSERT_EQ(a.mNumVertices, b.mNumVertices);
    for (unsigned i = 0; i < a.mNumVertices; ++i)
        EXPECT_EQ(a.mVertices[i], b.mVertices[i]) << "vertex " << i;
    EXPECT_EQ(a.mAABB.mMin, b.mAABB.mMin);
    EXPECT_EQ(a.mAABB.mMax, b.mAABB.mMax);
    // Bones and animations are counted on the cached scene as well, so a cache that kept the
    // geometry but lost the skinning data would fail here.
    EXPECT_EQ(b.mNumBones, 2u);
    EXPECT_EQ(second.scene->mNumAnimations, 1u);
}

TEST_F(ModelSceneTest, ADamagedCacheIsReplacedByANewImport)
{
    const std::string model = WriteTwoBoneChainGltf();
    // This read is made for its side effect: it writes the cache whose contents are saved in
    // `good` and then damaged.
    ASSERT_NE(ReadModelScene(model, ModelKind::Skinned).scene, nullptr);
    const std::filesystem::path cache = CachePathOf(model);
    const std::string good = ReadFileText(cache);

    // The three damages fail at different depths: no signature, no bytes at all, and a valid start
    // with the body cut off. The signature is 19 characters long, so the 64 bytes kept in the last
    // case still contain it, and a reader that checked no more than the signature would accept
    // that file.
    const struct {
        const char* what;
        std::string bytes;
    } damages[] = {{"garbage", "this is not a model cache"}, {"empty", ""}, {"header only", good.substr(0, 64)}};
    for (const auto& damage : damages) {
        // Each round overwrites the cache that the round before caused to be written again, so the
        // cases do not depend on their order. The model files stay in place, which is what makes a
        // new import possible.
        WriteText(cache, damage.bytes);
        ::testing::internal::CaptureStderr();
        const ModelScene read = ReadModelScene(model, ModelKind::Skinned);
        // GoogleTest permits one stderr capture at a time, so the capture has to end in the same
        // round that began it, and before any expectation that might leave the function.
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(read.scene, nullptr) << damage.what;
        EXPECT_FALSE(read.fromCache) << damage.what;
        // The message has to name the cache file, not just the model, so that a reader of the log
        // can tell which file was thrown away.
        EXPECT_NE(messages.find(cache.string()), std::string::npos) << damage.what << ": " << messages;
        EXPECT_TRUE(IsAssimpCache(cache)) << damage.what << ": the cache is written again";
    }
}

TEST_F(ModelSceneTest, AMissingModelGivesNoSceneAMessageAndNoCache)
{
    ::testing::internal::CaptureStderr();
    // Nothing is written at this path beforehand. A failed import must come back as a null scene
    // with a message, and must not leave a cache that a later read could mistake for a result.
    const ModelScene read = ReadModelScene("models/none.obj", ModelKind::Static);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.scene, nullptr);
    EXPECT_NE(messages.find("models/none.obj"), std::string::npos) << messages;
    EXPECT_FALSE(std::filesystem::exists("models/none.assbin"));
}

// Files that once took the process down inside Assimp. A text that is not glTF, named ".gltf"
// or ".glb", went on to a reader of another format, which left a scene without a root node
// (post-processing then aborts) or looped forever; a file of that format read by its own
// reader can leave such a scene too.
TEST_F(ModelSceneTest, FilesThatBreakAssimpAreRefusedWithAMessageAndNotCached)
{
    // Each row holds the bytes of a file and the text expected after its path, for a static and
    // for a skinned read. The two differ just for "f.ogex", where the static read fails as an
    // import while the skinned read is refused for the missing root node. In "g.gltf" the text is
    // well-formed JSON, but 1e999 lies far above the largest double, about 1.8e308.
    const struct {
        const char* path;
        std::string bytes;
        const char* staticSays;
        const char* skinnedSays;
    } cases[] = {
        {"models/a.gltf", ":geometrynode", "model refused", "model refused"},
        {"models/b.gltf", "\"geometrynode", "model refused", "model refused"},
        {"models/g.gltf", "{\"asset\":1e999}", "model refused: its JSON holds a number out of range",
         "model refused: its JSON holds a number out of range"},
        {"models/c.glb", ")indexarray", "model not imported", "model not imported"},
        {"models/d.glb", "_indexarray", "model not imported", "model not imported"},
        {"models/e.glb", "asset\":{\"iexporteindexarrayC", "model not imported", "model not imported"},
        {"models/f.ogex", "GeometryNode {}", "model not imported", "model refused: the scene has no root node"},
    };
    for (const auto& c : cases) {
        WriteText(c.path, c.bytes);
        // The static read comes first and the skinned one uses the same path, so the check for a
        // cache at the end of each round also ensures that the second read starts without one.
        for (const ModelKind kind : {ModelKind::Static, ModelKind::Skinned}) {
            const bool skinned = kind == ModelKind::Skinned;
            SCOPED_TRACE(std::string(c.path) + (skinned ? " skinned" : " static"));
            ::testing::internal::CaptureStderr();
            const ModelScene read = ReadModelScene(c.path, kind);
            const std::string messages = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(read.scene, nullptr);
            // The expected text is joined to the path, for example "models/f.ogex: model refused:
            // the scene has no root node". It is searched for as a substring, so other output on
            // stderr does not matter.
            const std::string says = std::string(c.path) + ": " + (skinned ? c.skinnedSays : c.staticSays);
            EXPECT_NE(messages.find(says), std::string::npos) << messages;
            EXPECT_FALSE(std::filesystem::exists(CachePathOf(c.path)));
        }
    }

    // The extension picks the readers whatever its case.
    const std::string model = WriteTwoBoneChainGltf();
    // The copy stays in the same folder because the glTF names its buffer "chain.bin" relative to
    // itself; elsewhere the read would fail for a reason unrelated to the extension.
    std::filesystem::copy(model, "models/chain/CHAIN.GLTF");
    EXPECT_NE(ReadModelScene("models/chain/CHAIN.GLTF", ModelKind::Skinned).scene, nullptr);
}

// A binary glTF container of the chain: its JSON, with the first buffer's file taken in as the
// container's binary chunk.
std::string ChainAsGlb(std::string json)
{
    // In a binary container a first buffer without a "uri" means the binary chunk, so the member
    // is cut out together with its trailing comma to keep the JSON valid. The text has to match
    // the fixture exactly: if it is not found, erase receives npos and throws std::out_of_range.
    const std::string uri = "\"uri\":\"chain.bin\",";
    json.erase(json.find(uri), uri.size());
    // Chunks must end on a four-byte boundary, so the length is rounded up: 101 bytes become (101
    // + 3) / 4 * 4 = 104. JSON is padded with spaces, which a parser skips, and the binary data
    // below with zero bytes.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    std::string bin = ReadFileText("models/chain/chain.bin");
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string glb;
    // Appends the low 32 bits with the lowest byte first, as the container format requires on any
    // host: 2 becomes the bytes 02 00 00 00. The shift binds tighter than the mask, so each pass
    // picks out one byte.
    const auto put = [&glb](size_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            glb += static_cast<char>(value >> shift & 0xFF);
    };
    put(0x46546C67); // "glTF"
    put(2);
    // The total covers the 12-byte file header, an 8-byte header for each of the two chunks, and
    // both padded bodies. With 104 bytes of JSON and 40 of binary data it is 12 + 8 + 104 + 8 + 40
    // = 172. It must be computed after the padding, or the header would disagree with the file.
    put(12 + 8 + json.size() + 8 + bin.size());
    put(json.size());
    put(0x4E4F534A); // "JSON"
    glb += json;
    put(bin.size());
    put(0x004E4942); // "BIN"
    return glb + bin;
}

// The 32-bit length field at `offset` of a binary container set to `value`.
std::string WithLengthAt(std::string glb, size_t offset, uint32_t value)
{
    // Writes in the same byte order as ChainAsGlb. The container is taken by value, so the
    // caller's copy stays intact and can serve for several altered versions.
    for (int i = 0; i < 4; ++i)
        glb[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return glb;
}

// glTF files that Assimp's glTF reader does not survive are refused before it reads them:
// - glTF lets a skin leave out its inverse bind matrices; the reader then reads through a null
//   reference;
// - the reader's JSON parser does not check UTF-8, and a damaged byte in a member's name sends
//   the reader through null pointers;
// - the reader reserves the size a binary container's chunk declares before reading it;
// - a skin's joint outside the scene's tree makes the armature step abort.
TEST_F(ModelSceneTest, GltfTheReaderCannotSurviveIsRefusedBeforeItSeesIt)
{
    // WriteTwoBoneChainGltf must run before any call of ChainAsGlb, which reads "chain.bin" from
    // disk.
    const std::string intact = ReadFileText(WriteTwoBoneChainGltf());
    std::string bare = intact;
    // The leading comma belongs to the removed text; leaving it would make the JSON malformed, and
    // the file would be refused for that instead of for its missing matrices.
    const std::string member = ",\"inverseBindMatrices\":5";
    bare.erase(bare.find(member), member.size());
    std::string notUtf8 = intact;
    // Five characters, "inver", give way to five bytes, so the length is unchanged and nothing but
    // the encoding is wrong. The byte 0xFF cannot occur in valid UTF-8.
    notUtf8.replace(notUtf8.find("inverseBindMatrices"), 5, "inv\xFF\xFF");
    std::string orphanJoint = intact; // the joint "Child" is no longer in the scene's tree
    const std::string parent = R"({"name":"Root","children":[2]})";
    // The misspelled member name is what cuts the link. The JSON stays valid and the skin still
    // lists the joint, but an unknown member is ignored, so node 2 has no parent. Spelling it
    // correctly would restore the tree and defeat the case.
    orphanJoint.replace(orphanJoint.find(parent), parent.size(), R"({"name":"Root","childern":[2]})");
    const std::string glb = ChainAsGlb(intact);
    // The bytes are taken from offset 15 down to 12, so the highest one is shifted in first. The
    // cast to unsigned char matters: a plain char of 0x80 or more could be sign-extended and set
    // all the upper bits of the result.
    size_t jsonChunkLength = 0; // little-endian at byte 12
    for (int i = 3; i >= 0; --i)
        jsonChunkLength = jsonChunkLength << 8 | static_cast<unsigned char>(glb[12 + i]);
    // Offset of the binary chunk's own length field, just past the file header, the first chunk's
    // header and the padded JSON. With 104 bytes of JSON that is 12 + 8 + 104 = 124.
    const size_t binChunk = 12 + 8 + jsonChunkLength;

    // A null `says` marks a file that must be read. That row holds the container before any length
    // is altered, which shows that the two "huge" files are refused for the changed field and not
    // for how ChainAsGlb builds them.
    const struct {
        const char* path;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"models/chain/bare.gltf", bare, "skin 0 has no inverse bind matrices"},
        {"models/chain/bare.glb", ChainAsGlb(bare), "skin 0 has no inverse bind matrices"},
        {"models/chain/not-utf8.gltf", notUtf8, "its JSON is malformed at byte"},
        {"models/chain/not-utf8.glb", ChainAsGlb(notUtf8), "its JSON is malformed at byte"},
        {"models/chain/huge-json.glb", WithLengthAt(glb, 12, 0xC0000000u),
         "chunk 0 of the binary container declares 3221225472 bytes, more than the file holds"},
        {"models/chain/huge-buffer.glb", WithLengthAt(glb, binChunk, 0xC0000000u),
         "chunk 1 of the binary container declares 3221225472 bytes, more than the file holds"},
        {"models/chain/intact.glb", glb, nullptr},
    };
    for (const auto& c : cases) {
        WriteText(c.path, c.bytes);
        for (const ModelKind kind : {ModelKind::Static, ModelKind::Skinned}) {
            SCOPED_TRACE(std::string(c.path) + (kind == ModelKind::Skinned ? " skinned" : " static"));
            ::testing::internal::CaptureStderr();
            const ModelScene read = ReadModelScene(c.path, kind);
            const std::string messages = ::testing::internal::GetCapturedStderr();
            // The null test has to precede the expectations below, since appending a null pointer
            // to a std::string is undefined.
            if (!c.says) {
                EXPECT_NE(read.scene, nullptr) << messages;
                continue;
            }
            EXPECT_EQ(read.scene, nullptr);
            EXPECT_NE(messages.find(std::string(c.path) + ": model refused: " + c.says), std::string::npos) << messages;
        }
    }

    // The armature step of a skinned import aborts on a bone whose node is not in the tree; a
    // static import has no such step and reads the model.
    WriteText("models/chain/orphan.gltf", orphanJoint);
    ::testing::internal::CaptureStderr();
    // The skinned read goes first, while no earlier read of this file can have left anything on
    // disk that it might use.
    const ModelScene skinned = ReadModelScene("models/chain/orphan.gltf", ModelKind::Skinned);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(skinned.scene, nullptr);
    EXPECT_NE(messages.find("models/chain/orphan.gltf: model refused: bone \"Child\" names no node of the scene"),
              std::string::npos)
        << messages;
    EXPECT_NE(ReadModelScene("models/chain/orphan.gltf", ModelKind::Static).scene, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Index checks

// Names as content written on Windows holds them, resolved against files whose case differs.
TEST(ContentPath, NamesResolveAsWindowsOpensThemAndAnExactMatchWins)
{
    // These tests have no fixture, so each makes its own ScratchDirectory, under a different name,
    // before it writes any file.
    ScratchDirectory scratch("assets-content-path");
    WriteText("Models/Crate/Wood.png", "");
    WriteText("Models/Crate/wood.png", "");
    WriteText("Models/Crate/IMAGE1.JPG", "");
    WriteText("Models/Crate/back\\slash.png", ""); // a Linux name holding a backslash
    // A directory whose name looks like a picture: the lookup must return files, so this name has
    // to resolve to nothing although the path exists.
    std::filesystem::create_directories("Models/Crate/folder.png");
    // The expected value is the spelling found on disk, not the one asked for, and a leading "./"
    // is kept. For "WOOD.PNG" both pictures match; 'W' (0x57) sorts before 'w' (0x77), so
    // "Wood.png" is chosen whatever order the directory is listed in. "back\slash.png" shows that
    // a file really bearing a backslash is found, although elsewhere in the table backslashes
    // separate folders.
    const struct {
        const char* stored;
        const char* resolved; // "" for none
    } cases[] = {
        {"Models/Crate/wood.png", "Models/Crate/wood.png"},
        {"Models\\Crate\\Wood.png", "Models/Crate/Wood.png"},
        {".\\Models\\Crate\\image1.jpg", "./Models/Crate/IMAGE1.JPG"},
        {"models/crate/image1.jpg", "Models/Crate/IMAGE1.JPG"},
        // Two files differ only in case: the first in byte order, on every run.
        {"MODELS/CRATE/WOOD.PNG", "Models/Crate/Wood.png"},
        {"Models/Crate/back\\slash.png", "Models/Crate/back\\slash.png"},
        {"Models/Crate/missing.png", ""},
        {"Models/Crate/folder.png", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveContentPath(c.stored).string(), c.resolved) << c.stored;
}

// Shows two candidates in turn: the stored path below the model's directory, then the bare file
// name below "data/textures". The drive path "C:\Art\Stone.PNG" matches nothing but its last part,
// in another case. When no candidate exists, the result is an empty path.
TEST(ContentPath, TextureLookupResolvesEachCandidateThatWay)
{
    ScratchDirectory scratch("assets-texture-lookup");
    WriteText("models/box/Textures/Wood.PNG", "");
    WriteText("data/textures/stone.png", "");
    EXPECT_EQ(ResolveTexturePath("textures\\wood.png", "models/box").string(), "models/box/Textures/Wood.PNG");
    EXPECT_EQ(ResolveTexturePath("C:\\Art\\Stone.PNG", "models/box").string(), "data/textures/stone.png");
    EXPECT_EQ(ResolveTexturePath("textures\\none.png", "models/box").string(), "");
}

TEST(ImportBudget, RefusesAnAllocationBeyondWhatTheFilesReadJustifyAndOnlyWhileItLives)
{
    // One byte above the base limit, so the request is the smallest that a new budget must refuse.
    const size_t tooLarge = ImportBudget::BaseLargestAllocation + 1;
    // The lambda is not handed the budget. The refusal therefore has to reach an ordinary
    // allocation through the budget that is current at that moment.
    const auto allocate = [&] { return std::make_unique<char[]>(tooLarge) != nullptr; };
    {
        // The inner block sets the budget's lifetime: it takes effect when constructed and must be
        // gone at the closing brace, which the checks after the block rely on.
        ImportBudget budget;
        EXPECT_THROW(allocate(), std::bad_alloc);
        EXPECT_NE(budget.Refusal().find(std::to_string(tooLarge) + " bytes at once"), std::string::npos)
            << budget.Refusal();
        // One mebibyte read raises the limit by 16 * 1048576 = 16777216 bytes, far more than the
        // single byte by which the request exceeded the base.
        budget.AllowForFile(1u << 20); // a megabyte read: sixteen more may come at once
        EXPECT_NO_THROW(allocate());
    }
    EXPECT_EQ(ImportBudget::Current(), nullptr);
    EXPECT_NO_THROW(allocate()) << "outside a budget nothing is refused";
}

TEST(SceneValidation, EveryIndexOutsideItsListIsNamed)
{
    // Each damage changes one index in an otherwise valid scene of 4 vertices, 2 triangles, 1 mesh
    // and 1 material. Face index 4 and material index 1 are the first values outside their lists,
    // so a check that used "greater than" instead of "greater or equal" would miss them. The
    // message gives the index and the size of the list, and an empty string means no fault.
    const struct {
        const char* what;
        std::function<void(aiScene&)> damage;
        const char* expected;
    } cases[] = {
        {"intact", [](aiScene&) {}, ""},
        {"face index", [](aiScene& s) { s.mMeshes[0]->mFaces[1].mIndices[2] = 4; },
         "mesh 0 face 1 names vertex 4 of 4"},
        {"material index", [](aiScene& s) { s.mMeshes[0]->mMaterialIndex = 1; }, "mesh 0 uses material 1 of 1"},
        {"node mesh", [](aiScene& s) { s.mRootNode->mMeshes[0] = 3; }, "node \"Made\" names mesh 3 of 1"},
        {"bone vertex",
         [](aiScene& s) {
             aiMesh& mesh = *s.mMeshes[0];
             mesh.mNumBones = 1;
             // Assimp's destructors free these arrays with delete[], and the bone with delete, so
             // they must be allocated with the matching forms of new. The same holds for the other
             // scenes and meshes built by hand below.
             mesh.mBones = new aiBone* [1] { new aiBone() };
             mesh.mBones[0]->mName = aiString("Arm");
             mesh.mBones[0]->mNumWeights = 1;
             mesh.mBones[0]->mWeights = new aiVertexWeight[1]{aiVertexWeight(9, 1.0f)};
         },
         "mesh 0 bone \"Arm\" weighs vertex 9 of 4"},
    };
    for (const auto& c : cases) {
        // A new scene is made for each case, so one damage cannot hide or cause the fault reported
        // for another.
        auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
        c.damage(*scene);
        EXPECT_EQ(FindSceneFault(*scene), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Vertices, indices and bounds

// A mesh of `vertexCount` vertices at (i, 0, 0) with the given bones: (name, {(vertex, weight)}).
std::unique_ptr<aiMesh> MeshWithBones(unsigned vertexCount,
                                      const std::vector<std::pair<std::string, std::vector<aiVertexWeight>>>& bones)
{
    auto mesh = std::make_unique<aiMesh>();
    mesh->mNumVertices = vertexCount;
    mesh->mVertices = new aiVector3D[vertexCount];
    for (unsigned i = 0; i < vertexCount; ++i)
        mesh->mVertices[i] = aiVector3D(static_cast<float>(i), 0, 0);
    // Without bones the count stays 0 and the pointer null, as in an unskinned mesh. Normals,
    // tangents and texture coordinates are not set on any path, which MissingChannelsStayZero
    // relies on.
    if (bones.empty())
        return mesh;
    mesh->mNumBones = static_cast<unsigned>(bones.size());
    mesh->mBones = new aiBone*[bones.size()];
    for (size_t b = 0; b < bones.size(); ++b) {
        // The mesh takes ownership once the bone is stored in mBones, and frees it along with the
        // weights when the unique_ptr goes.
        auto* bone = new aiBone();
        bone->mName = aiString(bones[b].first);
        bone->mNumWeights = static_cast<unsigned>(bones[b].second.size());
        bone->mWeights = new aiVertexWeight[bones[b].second.size()];
        std::copy(bones[b].second.begin(), bones[b].second.end(), bone->mWeights);
        mesh->mBones[b] = bone;
    }
    return mesh;
}

// A name's place in the list becomes its bone index, so {"Root", "A", "B"} numbers A as 1 and B as
// 2. The expected tables of the callers depend on that order.
Skeleton SkeletonOf(std::initializer_list<const char*> names)
{
    Skeleton skeleton;
    for (const char* name : names)
        skeleton.Add(name);
    return skeleton;
}

TEST(MeshVertices, EachVertexKeepsItsFirstFourInfluencesInBoneOrder)
{
    // Vertex 0: five bones; vertex 1: one bone; vertex 2: a zero weight and an unknown bone
    // around one real influence; vertex 3: nothing.
    const auto mesh = MeshWithBones(4, {{"A", {{0, 0.1f}, {2, 0.0f}}},
                                        {"B", {{0, 0.2f}, {1, 0.9f}}},
                                        {"Ghost", {{0, 0.5f}, {2, 0.5f}}},
                                        {"C", {{0, 0.3f}}},
                                        {"D", {{0, 0.25f}, {2, 0.75f}}},
                                        {"E", {{0, 0.15f}}}});
    // "Root" takes index 0 although it weighs nothing, so a real influence can be told apart from
    // an empty slot, which also holds 0. "Ghost" is left out on purpose to be the unknown bone.
    const Skeleton skeleton = SkeletonOf({"Root", "A", "B", "C", "D", "E"});
    const std::vector<MeshVertex> vertices = BuildVertices(*mesh, &skeleton);
    ASSERT_EQ(vertices.size(), 4u);

    // Vertex 0 takes A, B, C and D; E is dropped as the fifth although its 0.15 exceeds A's 0.1,
    // so bone order decides and not weight. Vertex 2 passes over A and Ghost without using up a
    // slot, which puts D (index 4, 0.75) in the first one. Weights are not rescaled: vertex 1
    // keeps 0.9. There are four indices but three stored weights to compare.
    const struct {
        uint8_t indices[4];
        float weights[3];
    } expected[] = {{{1, 2, 3, 4}, {0.1f, 0.2f, 0.3f}},
                    {{2, 0, 0, 0}, {0.9f, 0.0f, 0.0f}},
                    {{4, 0, 0, 0}, {0.75f, 0.0f, 0.0f}},
                    {{0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}}};
    for (size_t v = 0; v < 4; ++v) {
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(vertices[v].boneIndices[slot], expected[v].indices[slot]) << "vertex " << v << " slot " << slot;
        EXPECT_FLOAT_EQ(vertices[v].weights.x, expected[v].weights[0]) << "vertex " << v;
        EXPECT_FLOAT_EQ(vertices[v].weights.y, expected[v].weights[1]) << "vertex " << v;
        EXPECT_FLOAT_EQ(vertices[v].weights.z, expected[v].weights[2]) << "vertex " << v;
    }

    // A static mesh keeps zero bone data whatever its bones say.
    for (const MeshVertex& vertex : BuildVertices(*mesh, nullptr))
        EXPECT_EQ(vertex.boneIndices[0] + vertex.boneIndices[1] + vertex.weights.x, 0.0f);
}

TEST(MeshVertices, MissingChannelsStayZero)
{
    auto mesh = MeshWithBones(1, {});
    // Only the position is given. A non-zero value shows that the vertex really was filled, so the
    // zeros below mean missing channels and not an untouched result.
    mesh->mVertices[0] = aiVector3D(1, 2, 3);
    const MeshVertex vertex = BuildVertices(*mesh, nullptr).at(0);
    EXPECT_EQ(vertex.position.z, 3.0f);
    for (const DirectX::XMFLOAT3* zero : {&vertex.normal, &vertex.tangent, &vertex.bitangent, &vertex.texcoord})
        EXPECT_EQ(zero->x + zero->y + zero->z, 0.0f);
}

// The quad 0 1 2 3 becomes 0 1 2 and 0 2 3, and the triangle 4 3 2 is copied with its winding
// kept. The two-point line and the five-sided polygon add nothing, so the list holds 9 indices and
// its length remains a multiple of three.
TEST(MeshIndices, QuadsSplitAlongTheFirstVertexAndOtherPolygonsAreSkipped)
{
    auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                           {{0, 1, 2, 3}, {4, 3, 2}, {0, 1}, {0, 1, 2, 3, 4}});
    EXPECT_EQ(BuildIndices(*scene->mMeshes[0]), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 3, 2}));
}

TEST(MeshBounds, BoxAndSphereWhicheverWayTheCornersLie)
{
    // The x corners are swapped: the minimum is 3 and the maximum 1. The centre is (3 + 1) / 2 = 2
    // either way, but the extent has to be the absolute half difference, 1, and not -1. The
    // sphere's radius is the half diagonal, the root of 1 + 1 + 4.
    const aiAABB box(aiVector3D(3, 1, -2), aiVector3D(1, 3, 2));
    const DirectX::BoundingBox aabb = BoxOf(box);
    EXPECT_EQ(aabb.Center.x, 2.0f);
    EXPECT_EQ(aabb.Center.y, 2.0f);
    EXPECT_EQ(aabb.Center.z, 0.0f);
    EXPECT_EQ(aabb.Extents.x, 1.0f);
    EXPECT_EQ(aabb.Extents.y, 1.0f);
    EXPECT_EQ(aabb.Extents.z, 2.0f);
    EXPECT_FLOAT_EQ(SphereOf(box).Radius, std::sqrt(6.0f));
}

// ---------------------------------------------------------------------------------------------
// Skeleton and clips

// Root node "Scene" (not a bone) → "Hips" → "Spine" → "Head", with mesh bones Hips and Spine on
// the mesh of node "Body", a child of "Scene".
std::unique_ptr<aiScene> SkinnedScene()
{
    auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    scene->mRootNode->mName = aiString("Scene");
    // MakeScene hangs the mesh on the root node. It is taken off there and given to "Body", so
    // that the node carrying the mesh lies outside the bone chain.
    scene->mRootNode->mNumMeshes = 0;
    auto* hips = new aiNode("Hips");
    auto* spine = new aiNode("Spine");
    auto* body = new aiNode("Body");
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};
    // addChildren copies the pointers into the node's own array and sets each child's parent, so
    // the temporary vector may die at the end of the statement. The nodes themselves now belong to
    // the tree.
    scene->mRootNode->addChildren(2, std::vector<aiNode*>{hips, body}.data());
    hips->addChildren(1, &spine);
    auto* head = new aiNode("Head");
    spine->addChildren(1, &head);

    aiMesh& mesh = *scene->mMeshes[0];
    mesh.mNumBones = 2;
    mesh.mBones = new aiBone* [2] { new aiBone(), new aiBone() };
    mesh.mBones[0]->mName = aiString("Hips");
    mesh.mBones[1]->mName = aiString("Spine");
    // Assimp keeps the translation in the last column, here (5, 6, 7). Three different values let
    // a test see where each one lands after conversion. "Hips" keeps the default identity matrix.
    mesh.mBones[1]->mOffsetMatrix = aiMatrix4x4(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    return scene;
}

// Returns a raw pointer that AddAnimation passes on to an aiAnimation, whose destructor frees it.
// The three tracks share the same ticks, and their values amount to an identity transform, since
// these tests look at key times and not at poses.
aiNodeAnim* Channel(const char* node, std::vector<double> ticks)
{
    auto* channel = new aiNodeAnim();
    channel->mNodeName = aiString(node);
    const auto count = static_cast<unsigned>(ticks.size());
    channel->mNumPositionKeys = channel->mNumScalingKeys = channel->mNumRotationKeys = count;
    channel->mPositionKeys = new aiVectorKey[count];
    channel->mScalingKeys = new aiVectorKey[count];
    channel->mRotationKeys = new aiQuatKey[count];
    for (unsigned k = 0; k < count; ++k) {
        channel->mPositionKeys[k] = aiVectorKey(ticks[k], aiVector3D(0, 0, 0));
        channel->mScalingKeys[k] = aiVectorKey(ticks[k], aiVector3D(1, 1, 1));
        channel->mRotationKeys[k] = aiQuatKey(ticks[k], aiQuaternion(1, 0, 0, 0));
    }
    return channel;
}

void AddAnimation(aiScene& scene, const char* name, double ticksPerSecond, std::vector<aiNodeAnim*> channels)
{
    auto* animation = new aiAnimation();
    animation->mName = aiString(name);
    animation->mTicksPerSecond = ticksPerSecond;
    animation->mNumChannels = static_cast<unsigned>(channels.size());
    animation->mChannels = new aiNodeAnim*[channels.size()];
    std::copy(channels.begin(), channels.end(), animation->mChannels);
    // Assimp holds a plain array, so adding a clip means copying the pointers to an array one
    // longer. Only the old array is deleted, because the animations live on in the new one. For
    // the first clip the old array is null with a count of 0, which both the copy and delete[]
    // accept.
    auto** grown = new aiAnimation*[scene.mNumAnimations + 1];
    std::copy(scene.mAnimations, scene.mAnimations + scene.mNumAnimations, grown);
    grown[scene.mNumAnimations++] = animation;
    delete[] scene.mAnimations;
    scene.mAnimations = grown;
}

TEST(SkinnedImport, BonesAreNumberedDepthFirstFromTheFirstMeshBoneWithParentsAndOffsets)
{
    auto scene = SkinnedScene();
    // A clip is needed even to check the hierarchy and offsets, because BuildSkinnedData returns
    // null for a scene without animations.
    AddAnimation(*scene, "Idle", 25.0, {Channel("Spine", {0, 50})});
    const Skeleton skeleton = BuildSkeleton(*scene);
    // "Head" counts although no mesh bone names it, since it lies below "Hips"; "Scene" lies above
    // the first mesh bone and "Body" beside it, so neither is numbered.
    ASSERT_EQ(skeleton.GetBoneCount(), 3u);
    EXPECT_EQ(skeleton.Find("Hips")->index, 0u);
    EXPECT_EQ(skeleton.Find("Spine")->index, 1u);
    EXPECT_EQ(skeleton.Find("Head")->index, 2u);
    EXPECT_EQ(skeleton.Find("Scene"), nullptr);
    EXPECT_EQ(skeleton.Find("Body"), nullptr);

    const std::shared_ptr<SkinnedData> data = BuildSkinnedData(*scene, skeleton);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetBoneCount(), 3u);
    // Entry i is the parent's index: Spine has Hips (0) and Head has Spine (1). The root bone also
    // holds 0, its own index, so a 0 does not by itself tell a root from a child of bone 0.
    EXPECT_EQ(data->boneHierarchy, (std::vector<int32_t>{0, 0, 1}));
    // The offset is stored transposed: its translation lands in row 3.
    EXPECT_EQ(data->boneOffsets[1].m[3][0], 5.0f);
    EXPECT_EQ(data->boneOffsets[1].m[3][2], 7.0f);
    // "Head" has no mesh bone and so no offset of its own; its entry still exists and carries no
    // translation.
    EXPECT_EQ(data->boneOffsets[2].m[3][0], 0.0f);
    // Tick 50 at 25 ticks per second is 2 seconds.
    const AnimationClip& clip = data->animations.at("Idle");
    ASSERT_NE(clip.boneAnimations.at(1), nullptr);
    EXPECT_FLOAT_EQ(clip.boneAnimations[1]->translations.back().time, 2.0f);
    EXPECT_FLOAT_EQ(data->GetClipEndTime("Idle"), 2.0f);
    // The map by name and the list by index hold the same pointer, so a change made through one is
    // seen through the other.
    EXPECT_EQ(clip.boneAnimationsByName.at("Spine"), clip.boneAnimations[1]);
}

TEST(SkinnedImport, ClipsKeepImportOrderAndOddRatesAndChannelsAreTamed)
{
    auto scene = SkinnedScene();
    // A rate of 0 counts as 25 ticks per second; a channel of "Body" (outside the skeleton)
    // or of a node that does not exist changes nothing.
    AddAnimation(*scene, "Zed", 0.0, {Channel("Body", {0, 10}), Channel("Nowhere", {0, 99}), Channel("Head", {0, 50})});
    // "Alpha" is added after "Zed", so a container sorted by name would give the opposite order
    // and fail the clipOrder check.
    AddAnimation(*scene, "Alpha", 10.0, {Channel("Hips", {0, 5})});
    const Skeleton skeleton = BuildSkeleton(*scene);
    const std::shared_ptr<SkinnedData> data = BuildSkinnedData(*scene, skeleton);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->clipOrder, (std::vector<std::string>{"Zed", "Alpha"}));
    EXPECT_EQ(data->GetFirstClipName(), "Zed");
    EXPECT_EQ(data->GetBoneCount(), 3u);

    const AnimationClip& zed = data->animations.at("Zed");
    // The list has a slot for each bone and not for each channel, so its size stays 3 although
    // only "Head" is animated.
    EXPECT_EQ(zed.boneAnimations.size(), 3u);
    EXPECT_EQ(zed.boneAnimationsByName.count("Body"), 0u);
    // Head's last tick gives 50 / 25 = 2 seconds. Had the channel of "Nowhere" counted, its tick
    // 99 would have stretched the clip to 3.96.
    EXPECT_FLOAT_EQ(zed.GetClipEndTime(), 2.0f);
    // A rate that is given is used as it stands: 5 ticks at 10 per second last 0.5 seconds.
    EXPECT_FLOAT_EQ(data->GetClipEndTime("Alpha"), 0.5f);
}

TEST(SkinnedImport, ASceneWithoutAnimationsHasNoSkinnedData)
{
    auto scene = SkinnedScene();
    // The skeleton itself is complete here; null is the answer for lacking clips, so callers have
    // to test for it before using the data.
    EXPECT_EQ(BuildSkinnedData(*scene, BuildSkeleton(*scene)), nullptr);
}

TEST(SkinnedImport, BonesBeyondTheNinetySixthAreLeftOutAndTheirInfluencesSkipped)
{
    // A chain of 100 bones below "Scene", each weighing vertex 0 in turn.
    auto scene = MakeScene({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    scene->mRootNode->mName = aiString("Scene");
    aiNode* parent = scene->mRootNode;
    aiMesh& mesh = *scene->mMeshes[0];
    mesh.mNumBones = 100;
    mesh.mBones = new aiBone*[100];
    for (unsigned b = 0; b < 100; ++b) {
        auto* node = new aiNode("Bone" + std::to_string(b));
        parent->addChildren(1, &node);
        // Each node becomes the parent of the next, so depth-first numbering gives Bone b the
        // index b, and the limit falls exactly between Bone95 and Bone96.
        parent = node;
        mesh.mBones[b] = new aiBone();
        mesh.mBones[b]->mName = aiString("Bone" + std::to_string(b));
        mesh.mBones[b]->mNumWeights = 1;
        // Bone96, the first one beyond the limit, is alone in weighing vertex 1. The other 99
        // weigh vertex 0, far more than its four slots.
        mesh.mBones[b]->mWeights = new aiVertexWeight[1]{aiVertexWeight(b == 96 ? 1 : 0, 0.01f)};
    }
    // One channel lies beyond the limit and one drives the last bone kept, so the clip must drop
    // the first without losing the second.
    AddAnimation(*scene, "Wave", 25.0, {Channel("Bone99", {0, 25}), Channel("Bone95", {0, 25})});

    const Skeleton skeleton = BuildSkeleton(*scene);
    EXPECT_EQ(skeleton.GetBoneCount(), SkinnedData::MaxBones);
    EXPECT_EQ(skeleton.Find("Bone96"), nullptr);
    const std::shared_ptr<SkinnedData> data = BuildSkinnedData(*scene, skeleton);
    EXPECT_EQ(data->boneHierarchy.size(), SkinnedData::MaxBones);
    // The channel of Bone99 must not enlarge the list, which has to stay as long as the hierarchy
    // it is indexed with.
    EXPECT_EQ(data->animations.at("Wave").boneAnimations.size(), SkinnedData::MaxBones);
    EXPECT_NE(data->animations.at("Wave").boneAnimations[95], nullptr);

    // Vertex 1 was weighed by Bone96 only (left out); vertex 0 by Bone0 up to Bone3 first.
    const std::vector<MeshVertex> vertices = BuildVertices(mesh, &skeleton);
    // With its one influence skipped, vertex 1 looks like a vertex without bones: index 0 and
    // weight 0. The zero weight is what shows that Bone0 does not pull on it.
    EXPECT_EQ(vertices[1].boneIndices[0], 0);
    EXPECT_EQ(vertices[1].weights.x, 0.0f);
    EXPECT_EQ(vertices[0].boneIndices[3], 3);
    for (const MeshVertex& vertex : vertices)
        for (uint8_t index : vertex.boneIndices)
            EXPECT_LT(index, SkinnedData::MaxBones);
}

} // namespace
