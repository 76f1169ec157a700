/*
 * Writes small model files, textures and in-memory scenes with known contents, so that tests can
 * compare an import with exact numbers. The model writers use paths relative to the working
 * directory, which a ScratchDirectory is meant to have redirected beforehand, and return the path
 * to hand to the importer. Their output goes through WriteBytes, while the model cache is written
 * by Assimp's exporter. Binary glTF data is gathered in a Blob whose methods return byte offsets,
 * and the JSON's buffer views must agree with those offsets. Scenes from MakeScene skip the model
 * formats and reach the importer through SaveAsCache.
 */
#include "ModelFixtures.h"

#include "assets/ModelScene.h"

#include <assimp/Exporter.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace ModelFixtures {

// The process id keeps test programs running at the same time apart. Two objects of one name
// within a process share a directory, so their lifetimes must not overlap. The old working
// directory is read before the body changes it, because the destructor has to return to it.
ScratchDirectory::ScratchDirectory(const std::string& name)
    : path(std::filesystem::temp_directory_path() / ("kelvane-" + name + "-" + std::to_string(::getpid())))
    , previousWorkingDirectory(std::filesystem::current_path())
{
    // A run that ended without its destructor may have left files under the same name, and an old
    // model cache among them could be picked up by an import.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
}

ScratchDirectory::~ScratchDirectory()
{
    // Step out before deleting, so that the process is not left with a removed directory as its
    // working directory.
    std::filesystem::current_path(previousWorkingDirectory);
    std::error_code ignored;
    // This overload reports a failed removal through its argument; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path, ignored);
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    // A bare file name has an empty parent path, and there is no folder to create for it.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    // An existing file is truncated, so a second write replaces the whole content. Binary mode
    // keeps the bytes untranslated.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open too: the stream is then already in a failed state and the
    // write does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    // The text goes out as its exact characters, with no terminator added and line endings kept,
    // which the "\r\n" lines of the Windows fixture depend on.
    WriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

namespace {

std::vector<uint8_t> TgaHeader(uint8_t imageType, uint8_t bitsPerPixel)
{
    // The zero bytes say that there is no image id and no colour map, so the pixel data follows
    // directly after these 18 bytes.
    std::vector<uint8_t> header(18, 0);
    header[2] = imageType;
    // 1 × 1: a single mip level, so loading needs no mip generation.
    header[12] = 1; // width
    // Width and height are 16-bit fields, low byte first; bytes 13 and 15 stay zero, which makes
    // both sizes 1.
    header[14] = 1; // height
    header[16] = bitsPerPixel;
    header[17] = 0x20; // top-left origin
    return header;
}

} // namespace

void WriteTgaRgb(const std::filesystem::path& file)
{
    std::vector<uint8_t> bytes = TgaHeader(2, 24);
    // TGA stores blue first, so this pixel is red 0x80, green 0x40, blue 0x20. The file is 18 + 3
    // = 21 bytes long.
    bytes.insert(bytes.end(), {0x20, 0x40, 0x80});
    WriteBytes(file, bytes);
}

void WriteTgaGrey(const std::filesystem::path& file)
{
    // Type 3 is uncompressed grey with one byte per pixel, which makes the file 19 bytes long.
    std::vector<uint8_t> bytes = TgaHeader(3, 8);
    bytes.push_back(0x90);
    WriteBytes(file, bytes);
}

std::string WriteMultiMaterialObj()
{
    // Three quads side by side, one per material.
    WriteText("models/multi.obj", R"(mtllib multi.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 2 0 0
v 3 0 0
v 3 1 0
v 2 1 0
v 4 0 0
v 5 0 0
v 5 1 0
v 4 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
usemtl Painted
f 1/1/1 2/2/1 3/3/1 4/4/1
usemtl Normal
f 5/1/1 6/2/1 7/3/1 8/4/1
usemtl Missing
f 9/1/1 10/2/1 11/3/1 12/4/1
)");
    // Painted: colours and scalars; diffuse beside the model (lookup step 2), specular stored
    // under a folder that does not exist but found by name in data/textures (step 3), emissive
    // stored relative to the working directory (step 1), an 8-bit height map (bump slot).
    // Normal: a 24-bit height map (normal slot), shininess map, displacement, metalness.
    // Missing: its diffuse and normal maps exist nowhere; only its ambient map is found.
    WriteText("models/multi.mtl", R"(newmtl Painted
Ka 0.05 0.1 0.15
Kd 0.5 0.25 0.125
Ks 0.2 0.3 0.4
Ke 0.6 0.7 0.8
Ns 64
Ni 1.5
d 1
map_Kd diffuse.tga
map_Ks nowhere/spec.tga
map_Ke models/glow.tga
bump height8.tga

newmtl Normal
Kd 1 1 1
map_Kd diffuse.tga
bump height24.tga
map_Ns shiny.tga
disp disp.tga
map_Pm metal.tga

newmtl Missing
Kd 0.9 0.9 0.9
map_Kd nowhere.tga
norm nowhere_n.tga
map_Ka ao.tga
)");
    // Where a texture is written decides which lookup step can find it, so moving one changes what
    // the tests prove. For example, "nowhere/spec.tga" exists solely as data/textures/spec.tga. No
    // file may be added under the names nowhere.tga or nowhere_n.tga.
    WriteTgaRgb("models/diffuse.tga");
    WriteTgaRgb("data/textures/spec.tga");
    WriteTgaRgb("models/glow.tga");
    // Both height maps are named by the same `bump` keyword; the depth of 8 or 24 bits is what
    // should send them to different slots.
    WriteTgaGrey("models/height8.tga");
    WriteTgaRgb("models/height24.tga");
    WriteTgaGrey("data/textures/shiny.tga");
    WriteTgaGrey("models/disp.tga");
    WriteTgaGrey("models/metal.tga");
    WriteTgaRgb("data/textures/ao.tga");
    return "models/multi.obj";
}

namespace {

// Little-endian binary buffer of the glTF fixture.
struct Blob {
    std::vector<uint8_t> bytes;
    // Appends the values as 4-byte floats in the machine's own byte order and returns where they
    // start, for use as a byteOffset. Float data keeps the buffer's size a multiple of four if it
    // was one before.
    size_t Floats(std::initializer_list<float> values)
    {
        const size_t offset = bytes.size();
        for (float v : values) {
            uint8_t raw[4];
            std::memcpy(raw, &v, 4);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        return offset;
    }
    // Adds no padding, so the caller passes a multiple of four bytes when floats follow; the 16
    // joint indices do so.
    size_t Bytes(std::initializer_list<uint8_t> values)
    {
        const size_t offset = bytes.size();
        bytes.insert(bytes.end(), values);
        return offset;
    }
    size_t Shorts(std::initializer_list<uint16_t> values)
    {
        const size_t offset = bytes.size();
        // Low byte first: 0x0102 is stored as 02 01.
        for (uint16_t v : values)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
        // Pads to four bytes so that floats appended next start aligned. Three shorts would grow
        // from 6 to 8 bytes; six take 12 and need nothing. The padding is not part of the returned
        // offset or of the view's length.
        while (bytes.size() % 4)
            bytes.push_back(0);
        return offset;
    }
};

} // namespace

std::string WriteTwoBoneChainGltf()
{
    // A quaternion holds the sine and cosine of half the angle, so 45 degrees about Z is (0, 0,
    // 0.3827, 0.9239).
    const float s45 = std::sin(3.14159265f / 8.0f), c45 = std::cos(3.14159265f / 8.0f); // half of 45 degrees
    const float s90 = std::sin(3.14159265f / 4.0f), c90 = std::cos(3.14159265f / 4.0f); // half of 90 degrees
    Blob blob;
    // The order of these calls fixes the layout: positions at 0, normals at 48, joints at 96,
    // weights at 112, indices at 176, and so on up to 448 bytes.
    const size_t positions = blob.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0});
    const size_t normals = blob.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    // Four indices per vertex, counted within the skin's joint list and not among the nodes: 0 is
    // Root (node 1), 1 is Child (node 2). The third vertex, (1,0,0), names both and takes half its
    // weight from each.
    const size_t joints = blob.Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0});
    const size_t weights = blob.Floats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0});
    // Both triangles run counter-clockwise seen from +Z, in agreement with the normals.
    const size_t indices = blob.Shorts({0, 2, 1, 2, 3, 1});
    // Column-major inverse bind matrices: identity for Root, translation (0, -1, 0) for Child.
    const size_t inverseBinds =
        blob.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    const size_t times = blob.Floats({0, 1, 2});
    // An animated channel replaces the node's own value, so the child's offset (0, 1, 0) is
    // repeated at all three keys; zeros would pull the joint down to the origin.
    const size_t translations = blob.Floats({0, 1, 0, 0, 1, 0, 0, 1, 0});
    const size_t rotations = blob.Floats({0, 0, 0, 1, 0, 0, s45, c45, 0, 0, s90, c90});
    const size_t scales = blob.Floats({1, 1, 1, 1, 1, 1, 1, 1, 1});
    WriteBytes("models/chain/chain.bin", blob.bytes);

    // Accessor n reads buffer view n, so the view calls below must keep the order of the accessor
    // list. The lengths are unpadded sizes, such as 4 vertices × 12 bytes = 48.
    auto view = [](size_t offset, size_t length) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) +
               "}";
    };
    const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"name":"XRoot","children":[1,3]},{"name":"Root","children":[2]},
{"name":"Child","translation":[0,1,0]},{"name":"Body","mesh":0,"skin":0}],
"skins":[{"joints":[1,2],"inverseBindMatrices":5}],
"meshes":[{"name":"BodyMesh","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"JOINTS_0":2,"WEIGHTS_0":3},"indices":4,"material":0}]}],
"materials":[{"name":"Skin","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"roughnessFactor":0.5}}],
"textures":[{"source":0}],"images":[{"uri":"skin.tga"}],
"animations":[{"name":"Bend","samplers":[{"input":6,"output":7,"interpolation":"LINEAR"},{"input":6,"output":8,"interpolation":"LINEAR"},{"input":6,"output":9,"interpolation":"LINEAR"}],
"channels":[{"sampler":0,"target":{"node":2,"path":"translation"}},{"sampler":1,"target":{"node":2,"path":"rotation"}},{"sampler":2,"target":{"node":2,"path":"scale"}}]}],
"buffers":[{"uri":"chain.bin","byteLength":)" +
                             std::to_string(blob.bytes.size()) + R"(}],
"bufferViews":[)" + view(positions, 48) +
                             "," + view(normals, 48) + "," + view(joints, 16) + "," + view(weights, 64) + "," +
                             view(indices, 12) + "," + view(inverseBinds, 128) + "," + view(times, 12) + "," +
                             view(translations, 36) + "," + view(rotations, 48) + "," + view(scales, 36) + R"(],
"accessors":[
{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},
{"bufferView":2,"componentType":5121,"count":4,"type":"VEC4"},
{"bufferView":3,"componentType":5126,"count":4,"type":"VEC4"},
{"bufferView":4,"componentType":5123,"count":6,"type":"SCALAR"},
{"bufferView":5,"componentType":5126,"count":2,"type":"MAT4"},
{"bufferView":6,"componentType":5126,"count":3,"type":"SCALAR","min":[0],"max":[2]},
{"bufferView":7,"componentType":5126,"count":3,"type":"VEC3"},
{"bufferView":8,"componentType":5126,"count":3,"type":"VEC4"},
{"bufferView":9,"componentType":5126,"count":3,"type":"VEC3"}]})";
    WriteText("models/chain/chain.gltf", json);
    WriteTgaRgb("models/chain/skin.tga");
    return "models/chain/chain.gltf";
}

namespace {

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make a 24-bit number that is cut into four 6-bit digits; bytes past the end
        // count as zero. The single byte 1 gives 0x010000, hence digits 0 and 16, "AQ".
        const uint32_t chunk = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
        text += digits[(chunk >> 18) & 63];
        text += digits[(chunk >> 12) & 63];
        // A '=' stands in for a digit that no input byte reaches: {1} becomes "AQ==" and {1, 2}
        // becomes "AQI=".
        text += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
    }
    return text;
}

// The quad's geometry (positions, texture coordinates, indices) followed by the image, and the
// glTF document around it; `buffer` and `image` are the two objects that say where the bytes are.
struct TexturedQuad {
    Blob blob;
    size_t imageOffset = 0;

    // The geometry takes 48 + 32 + 12 = 92 bytes, and Json has the offsets 0, 48 and 80 written
    // into its text, so changing a list here means changing them too. The image starts at 92.
    explicit TexturedQuad(const std::vector<uint8_t>& image)
    {
        blob.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
        // In glTF v runs downwards from the top of the image, so the two lower corners have v = 1.
        blob.Floats({0, 1, 1, 1, 1, 0, 0, 0});
        blob.Shorts({0, 1, 2, 0, 2, 3});
        imageOffset = blob.bytes.size();
        blob.bytes.insert(blob.bytes.end(), image.begin(), image.end());
        // Keeps the size a multiple of four, as the binary chunk of a .glb requires. These zeros
        // count as part of the image view: an image of 70 bytes gets a view of 72.
        while (blob.bytes.size() % 4)
            blob.bytes.push_back(0);
    }

    std::string Json(const std::string& buffer, const std::string& image) const
    {
        return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Quad","mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],
"materials":[{"name":"Painted","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"roughnessFactor":0.5}}],
"textures":[{"source":0}],"images":[)" +
               image + R"(],"buffers":[)" + buffer + R"(],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":32},
{"buffer":0,"byteOffset":80,"byteLength":12},{"buffer":0,"byteOffset":)" +
               std::to_string(imageOffset) + R"(,"byteLength":)" + std::to_string(blob.bytes.size() - imageOffset) +
               R"(}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":4,"type":"VEC2"},
{"bufferView":2,"componentType":5123,"count":6,"type":"SCALAR"}]})";
    }
};

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Shifts out the low byte first whatever the machine's byte order: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

std::string WriteEmbeddedGlb(const std::vector<uint8_t>& image)
{
    const TexturedQuad quad(image);
    // A buffer object without a URI means the binary chunk that follows the JSON.
    std::string json = quad.Json(R"({"byteLength":)" + std::to_string(quad.blob.bytes.size()) + "}",
                                 R"({"bufferView":3,"mimeType":"image/png"})");
    // Chunks must end on a multiple of four, and JSON is padded with spaces because they leave it
    // valid. This has to happen before the lengths below are taken.
    while (json.size() % 4)
        json += ' ';
    std::vector<uint8_t> glb;
    AppendU32(glb, 0x46546C67); // "glTF"
    AppendU32(glb, 2);
    // The total counts the 12-byte file header and both 8-byte chunk headers. With a blob of 104
    // bytes it is the JSON's size plus 132.
    AppendU32(glb, static_cast<uint32_t>(12 + 8 + json.size() + 8 + quad.blob.bytes.size()));
    AppendU32(glb, static_cast<uint32_t>(json.size()));
    AppendU32(glb, 0x4E4F534A); // "JSON"
    glb.insert(glb.end(), json.begin(), json.end());
    AppendU32(glb, static_cast<uint32_t>(quad.blob.bytes.size()));
    AppendU32(glb, 0x004E4942); // "BIN"
    glb.insert(glb.end(), quad.blob.bytes.begin(), quad.blob.bytes.end());
    WriteBytes("models/embedded/quad.glb", glb);
    return "models/embedded/quad.glb";
}

std::string WriteDataUriGltf(const std::vector<uint8_t>& image)
{
    const TexturedQuad quad(image);
    // Copied from the padded blob, so up to three zero bytes may follow the image here as well.
    const std::vector<uint8_t> picture(quad.blob.bytes.begin() + static_cast<std::ptrdiff_t>(quad.imageOffset),
                                       quad.blob.bytes.end());
    // The buffer still holds the image (its view stays valid); the image is read from its own URI.
    WriteText("models/datauri/quad.gltf",
              quad.Json(R"({"uri":"data:application/octet-stream;base64,)" + Base64(quad.blob.bytes) +
                            R"(","byteLength":)" + std::to_string(quad.blob.bytes.size()) + "}",
                        R"({"uri":"data:image/png;base64,)" + Base64(picture) + R"("})"));
    return "models/datauri/quad.gltf";
}

std::string WriteWindowsPathsObj()
{
    WriteText("models/win/Box.obj", "mtllib BOX.MTL\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\n"
                                    "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvt 0 1\r\nvn 0 0 1\r\n"
                                    "usemtl Wood\r\nf 1/1/1 2/2/1 3/3/1 4/4/1\r\n");
    WriteText("models/win/box.mtl", "newmtl Wood\r\nKd 1 1 1\r\nmap_Kd .\\Textures\\WOOD.TGA\r\n"
                                    "map_Ks textures\\spec.tga\r\n");
    // On disk the folder and files are lower case, so on a case-sensitive file system
    // "Textures\WOOD.TGA" has no exact match.
    WriteTgaRgb("models/win/textures/wood.tga");
    WriteTgaGrey("models/win/textures/spec.tga");
    return "models/win/Box.obj";
}

// Indices are copied unchecked, so a test can build a face that names a vertex the mesh does not
// have. The mesh has positions alone, without normals or texture coordinates.
std::unique_ptr<aiScene> MakeScene(const std::vector<aiVector3D>& positions,
                                   const std::vector<std::vector<unsigned>>& faces)
{
    auto scene = std::make_unique<aiScene>();
    scene->mNumMaterials = 1;
    // The scene's destructor frees its materials, meshes and nodes with delete and delete[], so
    // all of these must come from plain new.
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };

    auto* mesh = new aiMesh();
    mesh->mName = aiString("Made");
    // Both flags are set whatever the faces are, which covers triangles as well as larger
    // polygons.
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON;
    mesh->mNumVertices = static_cast<unsigned>(positions.size());
    mesh->mVertices = new aiVector3D[positions.size()];
    std::copy(positions.begin(), positions.end(), mesh->mVertices);
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    mesh->mFaces = new aiFace[faces.size()];
    for (size_t f = 0; f < faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
        mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
        std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
    }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };

    scene->mRootNode = new aiNode("Made");
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    return scene;
}

void SaveAsCache(const aiScene& scene, const std::string& modelPath)
{
    Assimp::Exporter exporter;
    const std::filesystem::path cache = CachePathOf(modelPath);
    std::filesystem::create_directories(cache.parent_path());
    if (exporter.Export(&scene, "assbin", cache.string()) != aiReturn_SUCCESS)
        throw std::runtime_error("cannot write " + cache.string() + ": " + exporter.GetErrorString());
    // The digest comes last because it has to match the finished file; a cache without a matching
    // one is imported again from the model.
    WriteCacheDigest(cache);
}

} // namespace ModelFixtures
