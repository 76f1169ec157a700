// Models as real exporters wrote them: every model of Debian's assimp-testmodels corpus (a dozen
// formats, some deliberately broken) goes through the engine's model reading and its checks, and
// each must either import with every texture its materials name found (embedded ones included)
// or be refused with a message naming it. Never a crash, a hang or unbounded memory: the run's
// peak memory is checked at the end. Files are read one after the other, as the engine reads
// models: Assimp's readers share state between importers, and two reads side by side on different
// threads were seen to free memory the other still used.
//
// The corpus is copied first (the importer writes its cache beside each model). MODEL_CORPUS
// names another folder to read instead.

#include "assets/MaterialImport.h"
#include "assets/ModelScene.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Models of the corpus the engine refuses, by their path in the corpus (a folder ending in '/'
// stands for every model under it), and why.
const std::map<std::string, std::string> kRefused = {
    {"AC/SphereWithLight_UTF16LE.ac", "UTF-16 text, which the format's reader does not take"},
    {"AC/closedLine.ac", "points or lines only, or no mesh: no triangles remain to draw"},
    {"AC/nosurfaces.ac", "points or lines only, or no mesh: no triangles remain to draw"},
    {"AC/openLine.ac", "points or lines only, or no mesh: no triangles remain to draw"},
    {"ASE/ThreeCubesGreen_UTF16BE.ASE", "UTF-16 text, which the format's reader does not take"},
    {"ASE/ThreeCubesGreen_UTF16LE.ASE", "UTF-16 text, which the format's reader does not take"},
    {"BLEND/BlenderDefault_262.blend",
     "Assimp 5.2.5 cannot read it: Failure resolving pointer 0x604971f1, no file block falls into this address range"},
    {"COB/dwarf_ascii.cob", "Assimp 5.2.5 cannot read it: End of file or read limit was reached"},
    {"COB/molecule_ascii.cob", "Assimp 5.2.5 cannot read it: Cannot parse string \"\" as a real number: does not start "
                               "with digit or decimal point followed by digit."},
    {"Collada/cube_UTF16LE.dae", "UTF-16 text, which the format's reader does not take"},
    {"Collada/library_animation_clips.dae",
     "Assimp 5.2.5 cannot read it: Cannot parse string \"  0.0 0.0 0.0 1.0  \" as a real number: does not start with "
     "digit or decimal point followed by digit."},
    {"FBX/transparentTest.fbx", "Assimp 5.2.5 cannot read it: FBX-Tokenize (offset 0x23) block offset is out of range"},
    {"IRR/EpisodeII_TheDwarfesStrikeBack.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/EpisodeI_ANewDwarf.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/animMesh.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/box.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/dawfInCellar_ChildOfCellar.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/dawfInCellar_SameHierarchy.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/instancing.irr", "points or lines only, or no mesh: no triangles remain to draw"},
    {"IRR/multipleAnimators.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/scenegraphAnim.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRR/sphere.irr", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRRMesh/cellar.irrmesh", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRRMesh/spider.irrmesh", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"IRRMesh/testFormatDetection.xml", "Assimp 5.2.5's Irrlicht reader cannot parse it"},
    {"LWO/LWOB/ConcavePolygon.lwo", "an LWOB file whose node graph Assimp 5.2.5 cannot build"},
    {"LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo", "an LWOB file whose node graph Assimp 5.2.5 cannot build"},
    {"LWO/LWOB/sphere_with_mat_gloss_10pc.lwo", "an LWOB file whose node graph Assimp 5.2.5 cannot build"},
    {"LWO/LWOB/sphere_with_mat_gloss_50pc.lwo", "an LWOB file whose node graph Assimp 5.2.5 cannot build"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups01.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups02.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups03.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups04.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups05.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups06.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups07.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups08.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/duplicate_sequence_groups/duplicate_sequence_groups09.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/man01.mdl", "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/manT.mdl", "points or lines only, or no mesh: no triangles remain to draw"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups01.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups02.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups03.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups04.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups05.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups06.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups07.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups08.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"MDL/MDL (HL1)/unnamed_sequence_groups/unnamed_sequence_groups09.mdl",
     "a Half-Life model in sequence-group files, which Assimp 5.2.5 does not load"},
    {"NFF/NFF/cone.nff", "Assimp 5.2.5 cannot read it: Cannot parse string \"cantfindme.png\" as a real number: does "
                         "not start with digit or decimal point followed by digit."},
    {"OBJ/box_UTF16BE.obj", "UTF-16 text, which the format's reader does not take"},
    {"OBJ/point_cloud.obj", "points or lines only, or no mesh: no triangles remain to draw"},
    {"OBJ/testline.obj", "points or lines only, or no mesh: no triangles remain to draw"},
    {"OBJ/testpoints.obj", "points or lines only, or no mesh: no triangles remain to draw"},
    {"OFF/invalid.off", "points or lines only, or no mesh: no triangles remain to draw"},
    {"OpenGEX/animation_example.ogex",
     "Assimp 5.2.5 cannot read it: OpenGEX: Not enough values to fill 4-element color, only 3"},
    {"OpenGEX/camera.ogex", "Assimp's validation: aiScene::mLights[1] has no corresponding node in the scene graph"},
    {"OpenGEX/collada.ogex", "Assimp's validation: aiScene::mLights[3] has no corresponding node in the scene graph"},
    {"OpenGEX/empty_camera.ogex", "Assimp's validation: A node of the scene-graph is nullptr"},
    {"OpenGEX/light_issue1262.ogex", "points or lines only, or no mesh: no triangles remain to draw"},
    {"PLY/issue623.ply", "points or lines only, or no mesh: no triangles remain to draw"},
    {"PLY/points.ply", "points or lines only, or no mesh: no triangles remain to draw"},
    {"PLY/pond.0.ply", "points or lines only, or no mesh: no triangles remain to draw"},
    {"RAW/WithColor.raw", "Assimp's validation: A node of the scene-graph is nullptr"},
    {"RAW/WithTexture.raw", "Assimp's validation: A node of the scene-graph is nullptr"},
    {"STL/triangle_with_empty_solid.stl", "points or lines only, or no mesh: no triangles remain to draw"},
    {"TER/RealisticTerrain.ter", "Assimp 5.2.5 cannot read it: End of file or read limit was reached"},
    {"TER/RealisticTerrain_Large.ter", "Assimp 5.2.5 cannot read it: End of file or read limit was reached"},
    {"XGL/sample_official_asxml.xml", "XGL as \".xml\": the readers of that extension read Irrlicht meshes"},
    {"glTF/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF 1.0 binary: the reader of \".glb\" reads glTF 2.0 only"},
    {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/MissingBin/BoxTextured.gltf",
     "broken on purpose: GLTF: could not open referenced file \"BoxTextured0.bin\""},
    {"glTF2/RecursiveNodes/RecursiveNodes.gltf",
     "broken on purpose: GLTF: Object at index 0 in array \"nodes\" has recursive reference to itself"},
    {"glTF2/SchemaFailures/sceneWrongType.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/TestNoRootNode/NoScene.gltf", "broken on purpose: GLTF: No scene"},
    {"glTF2/TestNoRootNode/SceneWithoutNodes.gltf", "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_02.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_03.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_07.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_08.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_09.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_10.gltf",
     "points or lines only, or no mesh: no triangles remain to draw"},
    {"glTF2/issue_3269/texcoord_crash.gltf",
     "broken on purpose: GLTF: Invalid attribute in mesh: TopRightMesh primitive: 0attrib: TEXCOORD_1. All indices for "
     "indexed attribute semantics must start with 0 and be continuous positive integers: TEXCOORD_0, TEXCOORD_1, etc."},
    {"glTF2/wrongTypes/badArray.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/wrongTypes/badExtension.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/wrongTypes/badNumber.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/wrongTypes/badObject.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/wrongTypes/badString.gltf", "a member of the wrong JSON type, on purpose"},
    {"glTF2/wrongTypes/badUint.gltf", "a member of the wrong JSON type, on purpose"},
    {"invalid/OutOfMemory.off", "declares more than its bytes can hold: refused by the import budget"},
    {"invalid/empty.3ds", "empty or broken on purpose"},
    {"invalid/empty.ase", "empty or broken on purpose"},
    {"invalid/empty.lwo", "empty or broken on purpose"},
    {"invalid/empty.md5mesh", "empty or broken on purpose"},
    {"invalid/empty.obj", "empty or broken on purpose"},
    {"invalid/empty.off", "empty or broken on purpose"},
    {"invalid/empty.ply", "empty or broken on purpose"},
    {"invalid/empty.raw", "empty or broken on purpose"},
    {"invalid/empty.smd", "empty or broken on purpose"},
    {"invalid/empty.x", "empty or broken on purpose"},
    {"invalid/emptyIrrMesh.xml", "empty or broken on purpose"},
    {"invalid/malformed.obj", "empty or broken on purpose"},
};

// Models that import but name a texture the corpus does not hold, and why.
const std::map<std::string, std::string> kTexturesMissing = {
    {"3D/box.uc", "images the corpus does not hold"},
    {"3D/box_a.3d", "images the corpus does not hold"},
    {"3D/box_d.3d", "images the corpus does not hold"},
    {"3DS/cubes_with_alpha.3DS", "images the corpus does not hold"},
    {"ASE/TestUVTransform/UVTransform_Normal.ASE", "relative paths to images the corpus does not hold"},
    {"ASE/TestUVTransform/UVTransform_ScaleUV1-2_OffsetUV0-0.9_Rotate-72_mirrorU.ase",
     "relative paths to images the corpus does not hold"},
    {"ASE/TestUVTransform/UVTransform_ScaleUV2x.ASE", "relative paths to images the corpus does not hold"},
    {"ASE/TestUVTransform/UVTransform_ScaleUV2x_Rotate45.ASE", "relative paths to images the corpus does not hold"},
    {"BLEND/NoisyTexturedCube_VoronoiGlob_248.blend", "a procedural texture, not an image"},
    {"BLEND/TexturedCube_ImageGlob_248.blend", "absolute paths on the exporter's machine"},
    {"BLEND/TexturedPlane_ImageUv_248.blend", "absolute paths on the exporter's machine"},
    {"BLEND/plane_2_textures_2_texcoords_279.blend", "images beside the .blend that the corpus does not hold"},
    {"BLEND/test_279.blend", "images beside the .blend that the corpus does not hold"},
    {"BLEND/yxa_1.blend", "images beside the .blend that the corpus does not hold"},
    {"COB/dwarf.cob", "images the corpus does not hold"},
    {"Collada/earthCylindrical.DAE", "a path from the drive's root (\\..\\LWO\\...), outside the corpus"},
    {"Collada/regr01.dae", "images the corpus does not hold"},
    {"FBX/maxPbrMaterial_metalRough.fbx", "images the corpus does not hold"},
    {"FBX/maxPbrMaterial_specGloss.fbx", "images the corpus does not hold"},
    {"FBX/spider.fbx", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_x.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_x_scale_222_wrap_21.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_y.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_y_scale_111.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_y_scale_111_wrap_21.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_cylindrical_z.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_planar_x.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_planar_y.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_planar_z.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_planar_z_scale_111.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_spherical_x.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_spherical_x_scale_222_wrap_22.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_spherical_y.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_spherical_z.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_spherical_z_wrap_22.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/UglyVertexColors.lwo", "absolute paths on the exporter's machine"},
    {"LWO/LWO2/box_2uv_1unused.lwo", "images the corpus does not hold"},
    {"MD2/faerie.md2", "images the corpus does not hold"},
    {"MD2/sydney.md2", "images the corpus does not hold"},
    {"MD5/SimpleCube.md5mesh", "images the corpus does not hold"},
    {"MDC/spider.mdc", "images the corpus does not hold"},
    {"NFF/NFF/cylinder.nff", "relative paths to images the corpus does not hold"},
    {"SIB/heffalump.sib", "images the corpus does not hold"},
    {"SMD/WusonSMD.smd", "images the corpus does not hold"},
    {"SMD/triangle.smd", "images the corpus does not hold"},
    {"X/kwxport_test_cubewithvcolors.x", "absolute paths on the exporter's machine"},
    {"X3D/HelloX3dTrademark.x3d", "images the corpus does not hold"},
};

// The table entry that covers the corpus path, or null.
const std::string* Entry(const std::map<std::string, std::string>& table, const std::string& path)
{
    // Searched one by one rather than with find(), because a key may be a folder: "OFF/" would
    // cover "OFF/invalid.off" through the prefix test, while a key without the final slash matches
    // only the identical path. Keys must not be empty, since back() reads their last character.
    // The map is sorted, so where a folder and a file in it are both listed, the folder comes
    // first and its reason is returned.
    for (const auto& [key, why] : table) {
        if (key == path || (key.back() == '/' && path.rfind(key, 0) == 0))
            return &why;
    }
    // Null means that the path is not listed, so the test expects the model to import, or to find
    // its textures, depending on the table. A non-null result points into the table itself and
    // stays valid as long as the table does.
    return nullptr;
}

// Texture types the engine's material slots read (texture 0 of each).
constexpr aiTextureType kSlotTypes[] = {
    aiTextureType_AMBIENT_OCCLUSION, aiTextureType_AMBIENT,
    aiTextureType_EMISSIVE,          aiTextureType_BASE_COLOR,
    aiTextureType_DIFFUSE,           aiTextureType_SPECULAR,
    aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_SHININESS,
    aiTextureType_NORMALS,           aiTextureType_HEIGHT,
    aiTextureType_OPACITY,           aiTextureType_DISPLACEMENT,
    aiTextureType_METALNESS,         aiTextureType_REFLECTION,
};

// The texture paths of the scene's materials that neither name an embedded image nor a file.
std::vector<std::string> MissingTextures(const aiScene& scene, const fs::path& modelDirectory)
{
    // Gets one element per material and slot, so an image that two slots share is listed twice.
    // Paths are kept as the material stores them, not as they were looked up.
    std::vector<std::string> missing;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        for (aiTextureType type : kSlotTypes) {
            aiString stored;
            // Anything but success means that the material has no texture of this type, which is
            // normal and not a missing file. Further textures of the same type, from index 1 on,
            // are not looked at.
            if (scene.mMaterials[m]->GetTexture(type, 0, &stored) != aiReturn_SUCCESS)
                continue;
            // Embedded images come first: a name such as "*0" refers to an image inside the model
            // and would never be found on disk. Only a name that is not embedded is looked up from
            // the model's folder, where an empty result means that no file was found.
            if (scene.GetEmbeddedTexture(stored.C_Str()) || !ResolveTexturePath(stored.C_Str(), modelDirectory).empty())
                continue;
            missing.push_back(stored.C_Str());
        }
    }
    return missing;
}

// What became of one model. ReadAll fills one for each file, in the order of the file list, and
// the test later relies on both having the same positions.
struct Outcome {
    std::string path; // in the corpus
    // False until a scene was read, which makes refusal the starting assumption.
    bool imported = false;
    // The reader's message, which for a refused model must contain the file's full path.
    std::string failure;
    // Filled for imported models only; a refused one has no materials to ask.
    std::vector<std::string> missingTextures;
    // Covers the reading and the texture lookup together.
    double seconds = 0;
};

// Every file of the corpus whose extension one of Assimp's readers claims.
std::vector<fs::path> ModelFiles(const fs::path& corpus)
{
    // Only asked which extensions it knows; it reads no model here.
    Assimp::Importer importer;
    std::vector<fs::path> files;
    // Folders are visited at every depth, and the order in which the entries arrive is not
    // specified.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus)) {
        // The choice goes by extension alone, dot included, and not by content. That is why the
        // corpus's ".xml" files are tried as models and need entries in kRefused when no reader
        // can parse them. Folders and files without an extension are left out.
        if (entry.is_regular_file() && !entry.path().extension().empty() &&
            importer.IsExtensionSupported(entry.path().extension().string()))
            files.push_back(entry.path());
    }
    // Gives each run the same order whatever the file system returns, so the output of two runs
    // can be compared.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads strictly one file after the other and never stops at a refusal, which is recorded like any
// other result.
std::vector<Outcome> ReadAll(const fs::path& corpus, const std::vector<fs::path>& files)
{
    // Sized in advance, so that outcomes[i] always belongs to files[i] and the reference taken in
    // the loop stays valid.
    std::vector<Outcome> outcomes(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        Outcome& outcome = outcomes[i];
        // Made relative and written with forward slashes to match the keys of the tables:
        // "<copy>/OBJ/testline.obj" becomes "OBJ/testline.obj".
        outcome.path = fs::relative(files[i], corpus).generic_string();
        // A steady clock, so that a change of the system time during a long run cannot distort the
        // figures.
        const auto start = std::chrono::steady_clock::now();
        // All models are read as static ones, also those that hold animations. The result lives
        // for one pass of the loop, so the loop does not collect the scenes of earlier models,
        // which matters for the peak memory checked at the end.
        const ModelScene read = ReadModelScene(files[i].string(), ModelKind::Static);
        // A null scene is the sign of a refusal; the message alone does not decide it.
        outcome.imported = read.scene != nullptr;
        outcome.failure = read.failure;
        // The scene must exist before its materials are asked. The model's own folder, inside the
        // copy, is the starting point for its texture paths.
        if (read.scene)
            outcome.missingTextures = MissingTextures(*read.scene, files[i].parent_path());
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return outcomes;
}

// Returns the folder of the fresh copy, or an empty path when the source is not a folder; the test
// turns that into a failure with a hint on installing the corpus.
fs::path CopyOfCorpus()
{
    // Null when the variable is not set; the folder of the Debian package is then used.
    const char* chosen = std::getenv("MODEL_CORPUS");
    const fs::path source = chosen ? fs::path(chosen) : fs::path("/usr/share/assimp/models");
    if (!fs::is_directory(source))
        return {};
    // One fixed place in the test output folder. Two runs at the same time would share it and
    // delete each other's files.
    const fs::path copy = fs::path(ENGINE_TEST_OUTPUT_DIR) / "model-corpus";
    // Clears what an earlier run may have left. Otherwise the copy below would stop at files that
    // already exist, and old caches beside the models could stand in for a real import. A folder
    // that does not exist is no error here.
    fs::remove_all(copy);
    // Subfolders are needed, since the table keys and many texture paths depend on the layout.
    // This overload throws when copying fails, so a partial corpus is not tested by accident.
    fs::copy(source, copy, fs::copy_options::recursive);
    return copy;
}

// Holds the corpus against both tables: a model that is not in kRefused must import, and one that
// is must be refused. A change in either direction fails, so the table has to be updated together
// with the behaviour.
TEST(ModelCorpus, EveryModelImportsWithItsTexturesOrIsRefusedNamingIt)
{
    const fs::path corpus = CopyOfCorpus();
    ASSERT_FALSE(corpus.empty()) << "no corpus: scripts/install-deps installs assimp-testmodels";
    const std::vector<fs::path> files = ModelFiles(corpus);
    // With no files the loop below would check nothing and the test would pass without having read
    // a model.
    ASSERT_FALSE(files.empty());

    const auto start = std::chrono::steady_clock::now();
    // With a null buffer the stream drops whatever is written to it. The call returns the previous
    // buffer, which is needed to put the stream back.
    std::streambuf* messages = std::cerr.rdbuf(nullptr); // the refusals' messages are checked below
    const std::vector<Outcome> outcomes = ReadAll(corpus, files);
    // Restored right after the reading, before any check can report something. Setting a buffer
    // also clears the error state that the null one caused.
    std::cerr.rdbuf(messages);
    // The time of the whole reading; making the copy and listing the files are not included.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    size_t imported = 0, refused = 0;
    for (const Outcome& outcome : outcomes) {
        // Adds the model's path to every failure reported in this pass, as the checks themselves
        // do not all mention it.
        SCOPED_TRACE(outcome.path);
        // Looked up before the branch because both sides need it: an imported model must have no
        // entry, a refused one must have one.
        const std::string* refusal = Entry(kRefused, outcome.path);
        if (outcome.imported) {
            ++imported;
            // Fails for an entry that no longer holds, for example when a newer reader accepts the
            // file, and prints the recorded reason so that the entry can be found and removed.
            EXPECT_EQ(refusal, nullptr) << "imported, but listed as refused: " << (refusal ? *refusal : "");
            // An entry in kTexturesMissing allows textures to be missing but does not demand it.
            // Without an entry, a single unresolved path is a failure, and all the model's
            // unresolved paths are printed.
            if (!outcome.missingTextures.empty() && !Entry(kTexturesMissing, outcome.path))
                ADD_FAILURE() << "textures not found: " << ::testing::PrintToString(outcome.missingTextures);
        } else {
            ++refused;
            // An unexpected refusal prints the reader's message, which shows whether the model
            // belongs in the table or the import has broken.
            EXPECT_NE(refusal, nullptr) << "refused: " << outcome.failure;
            // The distance from the start of the vector is the model's index: the third outcome
            // gives 2 and so files[2]. This works only because the loop runs over references and
            // both vectors have the same order. The path searched for is the full one that was
            // given to the reader, not the shorter corpus path.
            EXPECT_NE(outcome.failure.find(files[&outcome - outcomes.data()].string()), std::string::npos)
                << "the message does not name the file: " << outcome.failure;
        }
    }
    rusage usage{};
    // Reports on the whole process since its start, so memory that other tests used earlier in the
    // same process counts as well. The figure is a maximum and does not fall when memory is freed.
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 1,048,576 becomes 1024 MB.
    const double peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::cout << files.size() << " models: " << imported << " imported, " << refused << " refused, in " << seconds
              << " s; peak memory " << peakMegabytes << " MB\n";
    // Pointers are sorted instead of the outcomes, whose order must keep matching the file list
    // and is used again for the listing below. The vector must not grow or shrink while they are
    // in use.
    std::vector<const Outcome*> slowest;
    for (const Outcome& outcome : outcomes)
        slowest.push_back(&outcome);
    // Longest time first.
    std::sort(slowest.begin(), slowest.end(), [](auto* a, auto* b) { return a->seconds > b->seconds; });
    // Prints at most five and fewer when the corpus is smaller. The type is spelled out because 5
    // is an int and size() is not, and std::min needs both to be the same.
    for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i)
        std::cout << "  " << slowest[i]->seconds << " s  " << slowest[i]->path << '\n';
    // The variable only has to be set; its value is not read. The listing has one line per model,
    // with the path in the form the table keys use, then the message and the missing textures,
    // which gives what is needed to write new entries.
    if (std::getenv("MODEL_CORPUS_LIST")) {
        for (const Outcome& outcome : outcomes)
            std::cout << (outcome.imported ? "IMPORTED " : "REFUSED ") << outcome.path << " | " << outcome.failure
                      << " | " << ::testing::PrintToString(outcome.missingTextures) << '\n';
    }
    // The limit is 2 GB for the process, not for each model. The check does not end the test, so
    // the copy below is removed even when it fails.
    EXPECT_LT(peakMegabytes, 2048.0) << "peak memory of the whole run";
    // Deletes the copy together with the caches written beside the models; the source folder is
    // not touched. A run that ends earlier leaves its copy behind, and the next one clears it
    // before copying.
    fs::remove_all(corpus);
}

} // namespace
