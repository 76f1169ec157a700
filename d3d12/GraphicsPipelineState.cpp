/*
 * Collects shaders in per-stage slots, turns them into a Direct3D 12 pipeline description and
 * creates the pipeline from it. The Device factory returns an object that isn't built yet;
 * CommandList::SetPipelineState calls Create the first time it is bound, unless the caller has
 * done so already. Fixed-function state comes from the shaders, through their VertexShader and
 * PixelShader subclasses. Shaders set after Create don't reach the built pipeline.
 */
#include "d3d12/GraphicsPipelineState.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/RootSignature.h"
#include "d3d12/ThrowIfFailed.h"

#include <chrono>

namespace {

// The inherited constructor is protected, and std::make_shared needs a public one.
class MakeGraphicsPipelineState : public GraphicsPipelineState {
public:
    MakeGraphicsPipelineState(Device& device, std::string name, std::shared_ptr<RootSignature> rootSignature)
        : GraphicsPipelineState(device, std::move(name), std::move(rootSignature))
    {}
};

} // namespace

void GraphicsPipelineState::SetShader(const std::shared_ptr<Shader>& shader)
{
    // Ignoring null lets the factory pass all its stages without checking them. It also means that
    // a filled slot can be replaced but not emptied.
    if (!shader)
        return;
    switch (shader->GetType()) {
    case ShaderType::Vertex:
        vertexShader = shader;
        break;
    case ShaderType::Pixel:
        pixelShader = shader;
        break;
    case ShaderType::Domain:
        domainShader = shader;
        break;
    case ShaderType::Hull:
        hullShader = shader;
        break;
    case ShaderType::Geometry:
        geometryShader = shader;
        break;
    default:
        break;
    }
}

// Returns null both for an empty slot and for a type that has no slot here, such as Compute.
// CreationFailure relies on this when it asks for every stage.
std::shared_ptr<Shader> GraphicsPipelineState::GetShader(ShaderType type) const
{
    switch (type) {
    case ShaderType::Vertex:
        return vertexShader;
    case ShaderType::Pixel:
        return pixelShader;
    case ShaderType::Domain:
        return domainShader;
    case ShaderType::Hull:
        return hullShader;
    case ShaderType::Geometry:
        return geometryShader;
    default:
        return nullptr;
    }
}

bool GraphicsPipelineState::HasShader(ShaderType type) const
{
    return GetShader(type) != nullptr;
}

D3D12_GRAPHICS_PIPELINE_STATE_DESC GraphicsPipelineState::BuildDesc() const
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    // Only a VertexShader carries an input layout and topology. A plain Shader in this slot gets
    // triangles and an empty input layout, so it can't take vertex attributes from the input
    // assembler.
    if (const auto vertex = std::dynamic_pointer_cast<VertexShader>(vertexShader)) {
        desc.VS = vertex->GetBytecode();
        desc.InputLayout = vertex->GetInputLayout();
        desc.PrimitiveTopologyType = vertex->GetD3D12PrimitiveTopologyType();
    } else if (vertexShader) {
        desc.VS = vertexShader->GetBytecode();
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    }
    if (const auto pixel = std::dynamic_pointer_cast<PixelShader>(pixelShader)) {
        // Without a pixel stage PS stays empty, but the blend, rasterizer and depth settings of
        // this object still apply, as a depth-only pass needs.
        if (!pixel->HasNoPixelStage())
            desc.PS = pixel->GetBytecode();
        desc.BlendState = pixel->blendDesc;
        desc.RasterizerState = pixel->rasterizerDesc;
        desc.DepthStencilState = pixel->depthStencilDesc;
        // Targets are numbered by attachment index: a gap stays unbound
        // (UNKNOWN) and the count reaches the highest colour index used.
        for (uint32_t i = 0; i < 8; ++i)
            desc.RTVFormats[i] = DXGI_FORMAT_UNKNOWN;
        for (const auto& [index, format] : pixel->renderTargetFormats) {
            // RTVFormats has eight entries, so a higher key must not be written there. Formats at
            // 0 and 2 give a count of 3 with slot 1 left UNKNOWN.
            if (index >= 8)
                continue;
            desc.RTVFormats[index] = format;
            desc.NumRenderTargets = std::max<UINT>(desc.NumRenderTargets, index + 1);
        }
        // The lookup throws when the key is absent, so a pipeline without depth still needs an
        // entry, for example DXGI_FORMAT_UNKNOWN.
        desc.DSVFormat = pixel->renderTargetFormats.at(PixelShader::DepthStencilIndex);
    } else if (pixelShader) {
        desc.PS = pixelShader->GetBytecode();
    }
    if (domainShader)
        desc.DS = domainShader->GetBytecode();
    if (hullShader)
        desc.HS = hullShader->GetBytecode();
    if (geometryShader)
        desc.GS = geometryShader->GetBytecode();
    // A zero mask would discard every sample, so all bits are set. The sample count of 1 means the
    // pipeline matches only targets without multisampling.
    desc.SampleMask = 0xFFFFFFFF;
    desc.SampleDesc = {1, 0};
    desc.NodeMask = device.GetNodeMask();
    return desc;
}

void GraphicsPipelineState::Create()
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildDesc();
    // The description holds just a raw pointer, so this local reference keeps the root signature
    // alive until the pipeline has been created.
    ComPtr<ID3D12RootSignature> d3d12RootSignature;
    if (rootSignature)
        d3d12RootSignature = rootSignature->GetD3D12RootSignature();
    desc.pRootSignature = d3d12RootSignature.Get();
    const auto start = std::chrono::steady_clock::now();
    ThrowIfFailed(device.GetD3D12Device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&d3d12PipelineState)),
                  CreationFailure());
    device.RecordPipelineCreation(std::chrono::steady_clock::now() - start);
    d3d12PipelineState->SetName(std::wstring(name.begin(), name.end()).c_str());
    // Set last, so that a failed creation leaves the flag false and the next bind tries again. The
    // recorded time likewise covers successful creations only.
    created = true;
}

std::shared_ptr<GraphicsPipelineState> Device::CreateGraphicsPipelineState(
    const std::string& name, const std::shared_ptr<RootSignature>& rootSignature,
    const std::shared_ptr<Shader>& vertexShader, const std::shared_ptr<Shader>& pixelShader,
    const std::shared_ptr<Shader>& domainShader, const std::shared_ptr<Shader>& hullShader,
    const std::shared_ptr<Shader>& geometryShader)
{
    // Create isn't called here, so a device error shows up at the first bind or at an explicit
    // Create, not in this factory.
    auto pipelineState = std::make_shared<MakeGraphicsPipelineState>(*this, name, rootSignature);
    for (const auto& shader : {vertexShader, pixelShader, domainShader, hullShader, geometryShader})
        pipelineState->SetShader(shader);
    return pipelineState;
}

void CommandList::SetPipelineState(const std::shared_ptr<PipelineStateObject>& pipelineStateObject)
{
    // A null argument leaves the pipeline bound before in place.
    if (!pipelineStateObject)
        return;
    // Building can take long and can throw; callers that want neither while recording call Create
    // beforehand.
    if (!pipelineStateObject->IsCreated())
        pipelineStateObject->Create();
    SetPipelineState(pipelineStateObject->GetD3D12PipelineState());
}
