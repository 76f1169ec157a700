#pragma once
// What the eight effects share: the mesh input layout, shader loading, the static samplers,
// the constant layouts their shaders read, material and light binding, and the draw of one
// mesh. Effects are built from these plain pieces; each effect class only holds its state.

#include "assets/Material.h"

#include <DirectXMath.h>
#include <windows.h>

#include <d3d12.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandList;
class Device;
class LightManager;
class Mesh;
class PixelShader;
class RootSignature;
class ShaderResourceView;
class ShadowCameraNode;
class ShadowManager;
class VertexShader;
struct GameTimerDelta;

namespace effect {
// At most this many bones reach the skinned shaders; longer lists are clamped.
constexpr size_t MaxBones = 96;
constexpr uint32_t NumTextureSlots = static_cast<uint32_t>(TextureType::NumTypes);

// Fog as the pixel shaders read it (six 32-bit constants).
struct FogProperties {
    DirectX::XMFLOAT4 FogColor{1.0f, 1.0f, 1.0f, 1.0f};
    float FogStart = 1.0f;
    float FogRange = 10.0f;
};
static_assert(sizeof(FogProperties) == 24);

// The counts the pixel shaders loop over (three 32-bit constants).
struct LightCounts {
    uint32_t NumPointLights = 0;
    uint32_t NumSpotLights = 0;
    uint32_t NumDirectionalLights = 0;
};
static_assert(sizeof(LightCounts) == 12);

// MatricesCB of the non-instanced lit effects.
struct alignas(16) LitMatricesCB {
    DirectX::XMFLOAT4X4 World; // Worldᵀ for static meshes, World for skinned ones
    DirectX::XMFLOAT4X4 WorldView;
    DirectX::XMFLOAT4X4 InverseTransposeWorldView;
    DirectX::XMFLOAT4X4 WorldViewProjection;
    DirectX::XMFLOAT4X4 ShadowTransform;
};
static_assert(sizeof(LitMatricesCB) == 320);

// MatricesCB of the non-instanced shadow effects.
struct alignas(16) ShadowMatricesCB {
    DirectX::XMFLOAT4X4 World;
    DirectX::XMFLOAT4X4 WorldView;
    DirectX::XMFLOAT4X4 InverseTransposeWorldView;
    DirectX::XMFLOAT4X4 WorldViewProjection;
};
static_assert(sizeof(ShadowMatricesCB) == 256);

// gPerPassData of the instanced shadow effects; the lit ones append the shadow transform.
struct alignas(16) PassDataCB {
    DirectX::XMFLOAT4X4 View;
    DirectX::XMFLOAT4X4 InverseTransposeView;
    DirectX::XMFLOAT4X4 Projection;
    DirectX::XMFLOAT4X4 InverseTransposeProjection;
    DirectX::XMFLOAT4X4 ViewProjection;
    DirectX::XMFLOAT4X4 InverseTransposeViewProjection;
    DirectX::XMFLOAT2 RenderTargetSize;
    DirectX::XMFLOAT2 InvRenderTargetSize;
    float NearZ;
    float FarZ;
    float TotalTime;
    float DeltaTime;
};
static_assert(sizeof(PassDataCB) == 416);

// Stores the render-target size and its reciprocal (0 for an empty side) in the pass data.
void SetRenderTargetSize(PassDataCB& pass, float width, float height);

struct alignas(16) LitPassDataCB {
    PassDataCB pass;
    DirectX::XMFLOAT4X4 ShadowTransform; // transposed
};
static_assert(sizeof(LitPassDataCB) == 480);
static_assert(offsetof(LitPassDataCB, ShadowTransform) == 416);

// Bone matrices and, from entry MaxBones on, the transposed inverses of the same matrices.
struct alignas(16) BoneTransforms {
    std::array<DirectX::XMFLOAT4X4, 2 * MaxBones> matrices;
    BoneTransforms();
    // Writes the first min(count, MaxBones) matrices; the rest keep their values.
    void Set(const std::vector<DirectX::XMFLOAT4X4>& bones);
};
static_assert(sizeof(BoneTransforms) == 0x3000);

// The matrices a non-instanced effect keeps, each set by its setter.
struct alignas(16) EffectMatrices {
    DirectX::XMFLOAT4X4 World;
    DirectX::XMFLOAT4X4 View;
    DirectX::XMFLOAT4X4 Projection;
    DirectX::XMFLOAT4X4 ShadowTransform;
    EffectMatrices();
};

DirectX::XMFLOAT4X4 Store(DirectX::FXMMATRIX matrix);

// The seven-element layout of the 76-byte mesh vertex, shared by every effect.
D3D12_INPUT_LAYOUT_DESC MeshInputLayout();
// Reads a compiled shader beside the program (throws through ThrowIfFailed when missing).
std::shared_ptr<VertexShader> LoadVertexShader(const std::string& fileName);
std::shared_ptr<PixelShader> LoadPixelShader(const std::string& fileName);
// The depth-only stage of the shadow effects.
std::shared_ptr<PixelShader> EmptyPixelShader();
// The pixel shader file of the lit effects' blending pipelines.
inline constexpr char TransparentPixelShaderFile[] = "LitTransparent_PS.cso";
// The pixel stage of a blending pipeline: the file's shader with the opaque stage's targets and
// rasteriser state, its colour blended over the target by its alpha (source alpha, inverse
// source alpha) and the depth tested but not written, so that transparent meshes drawn back to
// front all show and hide nothing drawn after them.
std::shared_ptr<PixelShader> BlendingPixelShader(const std::string& fileName, const PixelShader& opaque);
// s0 TextureSampler (anisotropic, wrap) and s1 ShadowSampler (comparison, black border).
std::array<D3D12_STATIC_SAMPLER_DESC, 2> LitStaticSamplers();
// The view bound in every texture slot a material leaves empty.
std::shared_ptr<ShaderResourceView> CreateDefaultSRV(Device& device);
// Shadow-map rasterizer state with the bias of the first shadow camera, or the default
// bias of a shadow camera when the manager has none.
D3D12_RASTERIZER_DESC ShadowRasterizerState(const ShadowManager& shadowManager);

// Constant layouts computed from the effect's matrices (row-vector products).
LitMatricesCB ComputeLitMatrices(const EffectMatrices& matrices, bool transposeWorld);
ShadowMatricesCB ComputeShadowMatrices(const EffectMatrices& matrices);
PassDataCB ComputePassData(DirectX::FXMMATRIX view, DirectX::CXMMATRIX projection, const PassDataCB& sizes,
                           const GameTimerDelta& timing);

// White, opaque and untextured: what meshes without a material are drawn with.
const Material& DefaultMaterial();

// Uploads the material record and binds its eleven textures to the table, defaultSRV in
// every empty slot.
void BindMaterial(CommandList& commandList, uint32_t materialRoot, uint32_t textureTableRoot, const Material& material,
                  const ShaderResourceView& defaultSRV);

// Root indices of one effect's light parameters.
struct LightRoots {
    uint32_t counts;
    uint32_t pointLights;
    uint32_t spotLights;
    uint32_t directionalLights;
};
// Dirty bits of the light arrays (the same in every lit effect).
enum LightDirtyBits : uint32_t {
    DirtyPointLights = 0x01,
    DirtySpotLights = 0x02,
    DirtyDirectionalLights = 0x04,
    DirtyAllLights = 0x07,
};
// Uploads the light arrays whose bit is set and, with any bit set, the three counts. Without
// a light manager, every array is bound empty and the counts are zero.
void UploadLights(CommandList& commandList, const LightRoots& roots, const LightManager* lights, uint32_t dirty);

// The draw call one mesh needs: indexed when it has indices, else a plain draw of the
// lowest slot's vertices; none without geometry.
struct MeshDraw {
    bool indexed = false;
    uint32_t count = 0; // indices or vertices
    uint32_t instanceCount = 1;
    uint32_t start = 0;
    int32_t baseVertex = 0;
    uint32_t startInstance = 0;
    bool operator==(const MeshDraw&) const = default;
};
std::optional<MeshDraw> PlanMeshDraw(const Mesh& mesh, uint32_t instanceCount);
// Records the mesh's draw: topology, vertex buffers in slot order, index buffer, draw.
void DrawMesh(CommandList& commandList, const Mesh& mesh, uint32_t instanceCount);

// The first shadow camera's shadow transform, transposed, or identity without a camera.
DirectX::XMFLOAT4X4 TransposedShadowTransform(const ShadowManager* shadowManager);
} // namespace effect
