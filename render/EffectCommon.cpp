/*
 * Supplies what mesh-drawing effects share: shader objects built on cached bytecode, pipeline
 * state, matrix constants, and the commands that bind materials, upload lights and draw. The
 * Compute functions turn caller-held matrices into constant structs without touching the GPU,
 * while BindMaterial, UploadLights and DrawMesh record into the command list they are given.
 * Vectors are rows, so transforms compose left to right as world * view * projection. The bytecode
 * cache, guarded by its own mutex, is the one piece of state that changes between calls. Root
 * parameter indices come from the caller and must match the root signature in use.
 */
#include "render/EffectCommon.h"

#include "assets/Mesh.h"
#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/Shader.h"
#include "d3d12/ShaderResourceView.h"
#include "d3d12/VertexBuffer.h"
#include "events/GameTimerDelta.h"
#include "scene/LightManager.h"
#include "scene/ShadowManager.h"

#include <d3dx12.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <map>
#include <mutex>

using namespace DirectX;

namespace effect {
XMFLOAT4X4 Store(FXMMATRIX matrix)
{
    XMFLOAT4X4 stored;
    XMStoreFloat4x4(&stored, matrix);
    return stored;
}

namespace {
XMFLOAT4X4 Identity()
{
    return Store(XMMatrixIdentity());
}

// (inverse M)ᵀ: what turns normals (row vectors) the way M turns points.
XMMATRIX InverseTranspose(FXMMATRIX matrix)
{
    // A scale of (2, 1, 1) becomes (0.5, 1, 1), which keeps normals perpendicular to a stretched
    // surface. The translation part lands in the fourth column, so only the upper 3x3 is meant for
    // directions. A singular matrix has no inverse and gives no usable result.
    return XMMatrixTranspose(XMMatrixInverse(nullptr, matrix));
}

// Several effects share a shader file: each file is read once per process and its bytecode
// shared (blobs are immutable). Files are told apart by their absolute path, so that a
// process that changes its working folder reads the shaders found there. A failed read is
// not remembered.
ComPtr<ID3DBlob> ReadShaderOnce(const std::string& fileName)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, ComPtr<ID3DBlob>> blobs;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    // If no absolute path can be formed, the name as given serves as the key.
    if (error)
        path = fileName;
    // Held through the read as well as the lookup, so two threads asking for one new file cannot
    // both read it; requests for other files wait meanwhile.
    std::lock_guard lock(mutex);
    if (const auto found = blobs.find(path); found != blobs.end())
        return found->second;
    ComPtr<ID3DBlob> blob = ReadShaderBytecode(fileName);
    // Runs only once the read has returned, so an exception from it leaves the map as it was.
    blobs.emplace(std::move(path), blob);
    return blob;
}

// One interleaved vertex in slot 0. The append offsets follow the order of the entries: 0, 12, 24,
// 36, 48, 60 and 72, for 76 bytes in total. Reordering or resizing an entry shifts those after it,
// so the vertex data must change along with it.
constexpr D3D12_INPUT_ELEMENT_DESC MeshInputElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"BITANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"WEIGHTS", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"BONEINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};
} // namespace

BoneTransforms::BoneTransforms()
{
    // Identity is its own inverse transpose, so one fill suits both halves of the array.
    matrices.fill(Identity());
}

// Entry i holds the bone's matrix for points and entry MaxBones + i the one for normals. Bones
// past MaxBones are dropped, and a list shorter than the previous one leaves the remaining entries
// at their old values.
void BoneTransforms::Set(const std::vector<XMFLOAT4X4>& bones)
{
    const size_t count = std::min(bones.size(), MaxBones);
    for (size_t i = 0; i < count; ++i) {
        matrices[i] = bones[i];
        matrices[MaxBones + i] = Store(InverseTranspose(XMLoadFloat4x4(&bones[i])));
    }
}

EffectMatrices::EffectMatrices()
    : World(Identity())
    , View(Identity())
    , Projection(Identity())
    , ShadowTransform(Identity())
{}

D3D12_INPUT_LAYOUT_DESC MeshInputLayout()
{
    // The descriptor only points at the elements; their static storage keeps it valid after the
    // return.
    return D3D12_INPUT_LAYOUT_DESC{MeshInputElements, static_cast<UINT>(std::size(MeshInputElements))};
}

// Each call makes a new object around the shared bytecode, so changing the state of one shader
// leaves others from the same file alone.
std::shared_ptr<VertexShader> LoadVertexShader(const std::string& fileName)
{
    auto shader = std::make_shared<VertexShader>(ReadShaderOnce(fileName), "main", fileName);
    shader->SetInputLayout(MeshInputLayout());
    // Direct3D 12 requires the topology set at draw time to be of the pipeline's type, so meshes
    // drawn with this shader need a triangle topology in DrawMesh.
    shader->primitiveTopologyType = VertexShader::Triangle;
    return shader;
}

std::shared_ptr<PixelShader> LoadPixelShader(const std::string& fileName)
{
    return std::make_shared<PixelShader>(ReadShaderOnce(fileName), "main", fileName);
}

std::shared_ptr<PixelShader> EmptyPixelShader()
{
    return std::make_shared<PixelShader>(nullptr, "main", "Empty", true);
}

// Takes over the opaque shader's formats, rasterizer and depth test, so both variants draw to the
// same targets. With depth writes off, blended surfaces still undergo that test but do not hide
// what is drawn after them.
std::shared_ptr<PixelShader> BlendingPixelShader(const std::string& fileName, const PixelShader& opaque)
{
    std::shared_ptr<PixelShader> shader = LoadPixelShader(fileName);
    shader->renderTargetFormats = opaque.renderTargetFormats;
    shader->rasterizerDesc = opaque.rasterizerDesc;
    shader->depthStencilDesc = opaque.depthStencilDesc;
    shader->depthStencilDesc.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
    D3D12_RENDER_TARGET_BLEND_DESC& blend = shader->blendDesc.RenderTarget[0];
    blend.BlendEnable = TRUE;
    // Colour is source * a + target * (1 - a): 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
    blend.SrcBlend = D3D12_BLEND_SRC_ALPHA;
    blend.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = D3D12_BLEND_OP_ADD;
    // Alpha uses a factor of one, because SRC_ALPHA would square it. Coverage thus accumulates:
    // 0.25 over 0.5 gives 0.25 + 0.375 = 0.625.
    blend.SrcBlendAlpha = D3D12_BLEND_ONE;
    blend.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    return shader;
}

// The samplers occupy registers s0 and s1 in space 0, which the shaders' declarations have to
// match.
std::array<D3D12_STATIC_SAMPLER_DESC, 2> LitStaticSamplers()
{
    const CD3DX12_STATIC_SAMPLER_DESC textureSampler(
        0, D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_WRAP,
        D3D12_TEXTURE_ADDRESS_MODE_WRAP, 0.0f, 16, D3D12_COMPARISON_FUNC_LESS_EQUAL,
        D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE, 0.0f, FLT_MAX, D3D12_SHADER_VISIBILITY_ALL, 0);
    // A comparison sampler: it yields the filtered share of texels for which the reference depth
    // is less than or equal to the stored one. Outside the map the border reads as depth 0, so a
    // positive reference depth fails there.
    const CD3DX12_STATIC_SAMPLER_DESC shadowSampler(
        1, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_BORDER,
        D3D12_TEXTURE_ADDRESS_MODE_BORDER, D3D12_TEXTURE_ADDRESS_MODE_BORDER, 0.0f, 16,
        D3D12_COMPARISON_FUNC_LESS_EQUAL, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK, 0.0f, FLT_MAX,
        D3D12_SHADER_VISIBILITY_ALL, 0);
    return {textureSampler, shadowSampler};
}

// A view of no resource, used by BindMaterial for empty texture slots. Direct3D 12 needs the
// format and dimension spelled out, as there is no resource to take them from; reads through such
// a view return zero.
std::shared_ptr<ShaderResourceView> CreateDefaultSRV(Device& device)
{
    D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    desc.Texture2D.MostDetailedMip = 0;
    desc.Texture2D.MipLevels = 1;
    desc.Texture2D.PlaneSlice = 0;
    desc.Texture2D.ResourceMinLODClamp = 0.0f;
    return device.CreateShaderResourceView(nullptr, &desc);
}

D3D12_RASTERIZER_DESC ShadowRasterizerState(const ShadowManager& shadowManager)
{
    // A shadow effect made before any shadow camera exists takes a camera's default bias.
    const std::shared_ptr<ShadowCameraNode> camera = shadowManager.GetFirstCamera();
    const ShadowProps props = camera ? camera->GetShadowProps() : ShadowProps{};
    CD3DX12_RASTERIZER_DESC rasterizer(D3D12_DEFAULT);
    rasterizer.FillMode = D3D12_FILL_MODE_SOLID;
    rasterizer.CullMode = D3D12_CULL_MODE_BACK;
    rasterizer.FrontCounterClockwise = FALSE;
    rasterizer.DepthClipEnable = TRUE;
    // The bias values offset the depth written to the shadow map, which keeps surfaces from
    // shadowing themselves. They are copied now, so later changes to the camera's properties do
    // not reach the returned state.
    rasterizer.DepthBias = props.depthBias;
    rasterizer.DepthBiasClamp = props.depthBiasClamp;
    rasterizer.SlopeScaledDepthBias = props.slopeScaledDepthBias;
    return rasterizer;
}

// The flag affects World alone; the view and projection products are stored untransposed.
// ShadowTransform is copied unchanged, so it must already have the orientation the shader reads,
// as TransposedShadowTransform provides.
LitMatricesCB ComputeLitMatrices(const EffectMatrices& matrices, bool transposeWorld)
{
    const XMMATRIX world = XMLoadFloat4x4(&matrices.World);
    const XMMATRIX worldView = world * XMLoadFloat4x4(&matrices.View);
    LitMatricesCB constants;
    constants.World = Store(transposeWorld ? XMMatrixTranspose(world) : world);
    constants.WorldView = Store(worldView);
    constants.InverseTransposeWorldView = Store(InverseTranspose(worldView));
    constants.WorldViewProjection = Store(worldView * XMLoadFloat4x4(&matrices.Projection));
    constants.ShadowTransform = matrices.ShadowTransform;
    return constants;
}

ShadowMatricesCB ComputeShadowMatrices(const EffectMatrices& matrices)
{
    const XMMATRIX world = XMLoadFloat4x4(&matrices.World);
    const XMMATRIX worldView = world * XMLoadFloat4x4(&matrices.View);
    ShadowMatricesCB constants;
    // World is copied untransposed here, and the ShadowTransform of the input is not used.
    constants.World = matrices.World;
    constants.WorldView = Store(worldView);
    constants.InverseTransposeWorldView = Store(InverseTranspose(worldView));
    constants.WorldViewProjection = Store(worldView * XMLoadFloat4x4(&matrices.Projection));
    return constants;
}

PassDataCB ComputePassData(FXMMATRIX view, CXMMATRIX projection, const PassDataCB& sizes, const GameTimerDelta& timing)
{
    const XMMATRIX viewProjection = view * projection;
    // Starting from a copy of sizes carries over the fields not assigned below, such as those
    // filled by SetRenderTargetSize.
    PassDataCB pass = sizes;
    pass.View = Store(view);
    pass.InverseTransposeView = Store(InverseTranspose(view));
    pass.Projection = Store(projection);
    pass.InverseTransposeProjection = Store(InverseTranspose(projection));
    pass.ViewProjection = Store(viewProjection);
    pass.InverseTransposeViewProjection = Store(InverseTranspose(viewProjection));
    // Both times are divided by 1e9, so a deltaTime of 16,000,000 becomes 0.016.
    pass.TotalTime = static_cast<float>(timing.totalTime) / 1e9f;
    pass.DeltaTime = static_cast<float>(timing.deltaTime) / 1e9f;
    return pass;
}

// Built on the first call and shared by all callers; the reference stays valid until the process
// exits.
const Material& DefaultMaterial()
{
    static const Material material;
    return material;
}

void BindMaterial(CommandList& commandList, uint32_t materialRoot, uint32_t textureTableRoot, const Material& material,
                  const ShaderResourceView& defaultSRV)
{
    commandList.SetGraphicsDynamicConstantBuffer(materialRoot, material.GetMaterialProperties());
    // Every slot is given a view, so a material lacking a texture does not pick up one bound for
    // an earlier draw. TextureType values double as table offsets, so their order must match the
    // shader's.
    for (uint32_t slot = 0; slot < NumTextureSlots; ++slot) {
        if (const std::shared_ptr<Texture> texture = material.GetTexture(static_cast<TextureType>(slot)))
            commandList.SetShaderResourceView(textureTableRoot, slot, texture);
        else
            commandList.SetShaderResourceView(textureTableRoot, slot, defaultSRV,
                                              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, 0,
                                              D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    }
}

void UploadLights(CommandList& commandList, const LightRoots& roots, const LightManager* lights, uint32_t dirty)
{
    // Empty lists for the references below to bind to when lights is null; a null manager then
    // uploads as zero lights.
    static const std::vector<PointLightRecord> noPointLights;
    static const std::vector<SpotLightRecord> noSpotLights;
    static const std::vector<DirectionalLightRecord> noDirectionalLights;
    const auto& point = lights ? lights->GetPointLights() : noPointLights;
    const auto& spot = lights ? lights->GetSpotLights() : noSpotLights;
    const auto& directional = lights ? lights->GetDirectionalLights() : noDirectionalLights;
    if (dirty & DirtyPointLights)
        commandList.SetGraphicsDynamicStructuredBuffer(roots.pointLights, point);
    if (dirty & DirtySpotLights)
        commandList.SetGraphicsDynamicStructuredBuffer(roots.spotLights, spot);
    if (dirty & DirtyDirectionalLights)
        commandList.SetGraphicsDynamicStructuredBuffer(roots.directionalLights, directional);
    // One changed list resends all three counts, as they share a root parameter. LightCounts must
    // stay three 32-bit values in the order point, spot, directional.
    if (dirty & DirtyAllLights) {
        const LightCounts counts{static_cast<uint32_t>(point.size()), static_cast<uint32_t>(spot.size()),
                                 static_cast<uint32_t>(directional.size())};
        commandList.SetGraphics32BitConstants(roots.counts, 3, &counts);
    }
}

// Indices take precedence: 24 vertices with 36 indices plan an indexed draw of 36, and without
// indices a plain draw of 24. The vertex count comes from the first buffer in the map. A mesh with
// neither yields nullopt.
std::optional<MeshDraw> PlanMeshDraw(const Mesh& mesh, uint32_t instanceCount)
{
    if (const std::shared_ptr<IndexBuffer>& indices = mesh.GetIndexBuffer(); indices && indices->GetNumIndices() > 0)
        return MeshDraw{true, static_cast<uint32_t>(indices->GetNumIndices()), instanceCount};
    const Mesh::BufferMap& vertexBuffers = mesh.GetVertexBuffers();
    if (vertexBuffers.empty() || !vertexBuffers.begin()->second || vertexBuffers.begin()->second->GetNumVertices() == 0)
        return std::nullopt;
    return MeshDraw{false, static_cast<uint32_t>(vertexBuffers.begin()->second->GetNumVertices()), instanceCount};
}

void DrawMesh(CommandList& commandList, const Mesh& mesh, uint32_t instanceCount)
{
    // Planned before anything is recorded, so a mesh with nothing to draw leaves the command list
    // untouched.
    const std::optional<MeshDraw> draw = PlanMeshDraw(mesh, instanceCount);
    if (!draw)
        return;
    commandList.SetPrimitiveTopology(mesh.GetPrimitiveTopology());
    // The map's key is the input slot; MeshInputLayout reads its elements from slot 0.
    for (const auto& [slot, buffer] : mesh.GetVertexBuffers())
        commandList.SetVertexBuffer(slot, buffer);
    if (draw->indexed) {
        commandList.SetIndexBuffer(mesh.GetIndexBuffer());
        commandList.DrawIndexed(draw->count, draw->instanceCount, draw->start, draw->baseVertex, draw->startInstance);
    } else {
        commandList.Draw(draw->count, draw->instanceCount, draw->start, draw->startInstance);
    }
}

XMFLOAT4X4 TransposedShadowTransform(const ShadowManager* shadowManager)
{
    const std::shared_ptr<ShadowCameraNode> camera = shadowManager ? shadowManager->GetFirstCamera() : nullptr;
    // With no manager or no camera the result is identity, which needs no transpose.
    if (!camera)
        return Identity();
    return Store(XMMatrixTranspose(XMLoadFloat4x4(&camera->GetShadowTransform())));
}
void SetRenderTargetSize(PassDataCB& pass, float width, float height)
{
    pass.RenderTargetSize = DirectX::XMFLOAT2(width, height);
    // A zero dimension, as a minimised window can have, gives an inverse of 0 instead of infinity.
    // A width of 1920 gives about 0.00052.
    pass.InvRenderTargetSize =
        DirectX::XMFLOAT2(width > 0.0f ? 1.0f / width : 0.0f, height > 0.0f ? 1.0f / height : 0.0f);
}

} // namespace effect
