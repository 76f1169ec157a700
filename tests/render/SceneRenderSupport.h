#pragma once
// Small scenes for the rendering tests: meshes built in code (boxes, quads, a two-bone strip),
// a scene with its own render pass and output targets, one frame rendered on the stand-in and
// the output read back as RGBA bytes. Every frame is compared with its golden image
// (tests/golden/scenes/<test>[-<n>].png, see GoldenImage.h); a failing check saves the frame
// as a PNG image.

#include "../d3d12/FrameworkTestDevice.h"
#include "../golden/GoldenImage.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "assets/MeshVertex.h"
#include "d3d12/RenderTarget.h"
#include "events/GameTimerDelta.h"
#include "render/SceneRenderPass.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/MeshNode.h"
#include "scene/Scene.h"
#include "scene/ShadowCameraNode.h"

#include <DirectXMath.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

struct Rgb {
    int r = 0, g = 0, b = 0;
    int Luminance() const { return (r * 30 + g * 59 + b * 11) / 100; }
};

struct Frame : RgbaImage {
    Rgb At(int x, int y) const;
    Rgb At(DirectX::XMINT2 point) const { return At(point.x, point.y); }
    // Writes ENGINE_TEST_OUTPUT_DIR/<name>.png and returns its path.
    std::string Save(const std::string& name) const;
};

class CommandList;
class Texture;

// A vertex list and 32-bit indices of a mesh before upload.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// An axis-aligned box of half extents `half` around `centre`, faces wound clockwise seen from
// outside, with tangent-space frames and texture coordinates 0..1 per face.
MeshData BoxData(DirectX::XMFLOAT3 centre, DirectX::XMFLOAT3 half);
// One face of such a box: the square of half side `half` around `centre` facing `normal`.
void AppendFace(MeshData& data, DirectX::XMFLOAT3 centre, DirectX::XMFLOAT3 normal, float half);

std::shared_ptr<Material> ColorMaterial(DirectX::XMFLOAT3 color);

// A 4 x 4 texture of one colour in a format the shader reads unchanged (R8G8B8A8_UNORM), and
// a texture of `format` with the given tightly packed texels, both uploaded on `list`.
std::shared_ptr<Texture> SolidTexture(Device& device, CommandList& list, std::array<uint8_t, 4> texel);
std::shared_ptr<Texture> TexelsTexture(Device& device, CommandList& list, DXGI_FORMAT format, uint32_t width,
                                       uint32_t height, const void* texels);

// Row 3 = position, row 2 = direction (the node's +Z), as lights and cameras look.
DirectX::XMMATRIX Orient(DirectX::XMFLOAT3 position, DirectX::XMFLOAT3 direction);

class SceneRenderTest : public FrameworkTest {
protected:
    static constexpr uint32_t Width = 128;
    static constexpr uint32_t Height = 96;

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<Device> SharedDevice();
    // A mesh uploaded on the frame's command list.
    std::shared_ptr<Mesh> Upload(const MeshData& data, std::shared_ptr<Material> material);
    std::shared_ptr<MeshNode> AddMeshNode(const std::string& name, const std::shared_ptr<Mesh>& mesh,
                                          DirectX::FXMMATRIX toParent, bool instanced = false);
    std::shared_ptr<LightNode> AddLight(int32_t type, DirectX::FXMMATRIX toParent, DirectX::XMFLOAT3 color,
                                        DirectX::XMFLOAT3 ambient = {0, 0, 0},
                                        DirectX::XMFLOAT3 attenuation = {1, 0, 0}, float spot = 0.0f);
    // A shadow camera along `direction` fitted to the scene's group 0 (call after the meshes).
    std::shared_ptr<ShadowCameraNode> AddShadowCamera(DirectX::XMFLOAT3 direction, int32_t mapSize = 512);
    void LookAt(DirectX::XMFLOAT3 eye, DirectX::XMFLOAT3 target, DirectX::XMFLOAT3 up = {0, 1, 0});
    // Where a root-space point lands in the frame.
    DirectX::XMINT2 Project(DirectX::XMFLOAT3 point) const;
    // Records the pass into the frame's list (plus anything recorded before), runs it and
    // reads the output back, checking it against its golden image when `goldenFrames` is set.
    // The next Render starts a new list.
    Frame Render(int64_t totalTime = 0);

    // Tests that assert on single pixels of many small variations turn the golden images off.
    bool goldenFrames = true;
    int framesRendered = 0;

    Scene scene;
    std::unique_ptr<SceneRenderPass> pass;
    std::shared_ptr<BasicCameraNode> camera;
    std::array<float, 4> background{0.1f, 0.2f, 0.4f, 1.0f};
    RenderTarget output;
    std::shared_ptr<CommandList> list;
};

// Fails with the saved frame's path when the condition does not hold.
#define EXPECT_PIXELS(condition, frame, name) EXPECT_TRUE(condition) << "frame saved as " << (frame).Save(name)
