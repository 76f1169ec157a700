/*
 * Builds compute pipeline states in two phases. The device's factory only stores the name, root
 * signature and shader, and Create later compiles them into the Direct3D object, so a state fresh
 * from the factory cannot be bound yet. Create also reports how long the compilation took to the
 * device's statistics.
 */
#include "d3d12/ComputePipelineState.h"

#include "d3d12/Device.h"
#include "d3d12/RootSignature.h"
#include "d3d12/ThrowIfFailed.h"

#include <chrono>

namespace {

class MakeComputePipelineState : public ComputePipelineState {
public:
    MakeComputePipelineState(Device& device, std::string name, std::shared_ptr<RootSignature> rootSignature)
        : ComputePipelineState(device, std::move(name), std::move(rootSignature))
    {}
};

} // namespace

void ComputePipelineState::SetShader(const std::shared_ptr<Shader>& shader)
{
    // Null or a shader of another type is ignored and the current shader stays, so passing null
    // does not clear it.
    if (shader && shader->GetType() == ShaderType::Compute)
        computeShader = shader;
}

std::shared_ptr<Shader> ComputePipelineState::GetShader(ShaderType type) const
{
    return type == ShaderType::Compute ? computeShader : nullptr;
}

bool ComputePipelineState::HasShader(ShaderType type) const
{
    return GetShader(type) != nullptr;
}

void ComputePipelineState::Create()
{
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    // Holds a reference across the creation call, because the description carries only a raw
    // pointer.
    ComPtr<ID3D12RootSignature> d3d12RootSignature;
    if (rootSignature)
        d3d12RootSignature = rootSignature->GetD3D12RootSignature();
    desc.pRootSignature = d3d12RootSignature.Get();
    if (computeShader)
        desc.CS = computeShader->GetBytecode();
    desc.NodeMask = device.GetNodeMask();
    const auto start = std::chrono::steady_clock::now();
    ThrowIfFailed(device.GetD3D12Device()->CreateComputePipelineState(&desc, IID_PPV_ARGS(&d3d12PipelineState)),
                  CreationFailure());
    // Reached only after a successful creation, so failed attempts add neither to the count nor to
    // the time.
    device.RecordPipelineCreation(std::chrono::steady_clock::now() - start);
    d3d12PipelineState->SetName(std::wstring(name.begin(), name.end()).c_str());
    created = true;
}

std::shared_ptr<ComputePipelineState>
Device::CreateComputePipelineState(const std::string& name, const std::shared_ptr<RootSignature>& rootSignature,
                                   const std::shared_ptr<Shader>& computeShader)
{
    auto pipelineState = std::make_shared<MakeComputePipelineState>(*this, name, rootSignature);
    pipelineState->SetShader(computeShader);
    return pipelineState;
}
