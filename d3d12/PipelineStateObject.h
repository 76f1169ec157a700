#pragma once
// A pipeline assembled from a root signature and shaders; the Direct3D object
// is built on first use.

#include "d3d12/Shader.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <memory>
#include <string>

using Microsoft::WRL::ComPtr;

class Device;
class RootSignature;

class PipelineStateObject {
public:
    virtual ~PipelineStateObject() = default;
    PipelineStateObject(const PipelineStateObject&) = delete;
    PipelineStateObject& operator=(const PipelineStateObject&) = delete;

    virtual void SetShader(const std::shared_ptr<Shader>& shader) = 0;
    virtual std::shared_ptr<Shader> GetShader(ShaderType type) const = 0;
    virtual bool HasShader(ShaderType type) const = 0;
    virtual void Create() = 0;

    bool IsCreated() const { return created; }
    ComPtr<ID3D12PipelineState> GetD3D12PipelineState() const { return d3d12PipelineState; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::string& GetName() const { return name; }

protected:
    PipelineStateObject(Device& device, std::string name, std::shared_ptr<RootSignature> rootSignature)
        : device(device)
        , rootSignature(std::move(rootSignature))
        , name(std::move(name))
    {}

    // What Create reports when the device refuses the pipeline: its name and the files of its
    // shaders, since a damaged or mismatched shader file is the usual cause.
    std::string CreationFailure() const;

    bool created = false;
    ComPtr<ID3D12PipelineState> d3d12PipelineState;
    Device& device;
    std::shared_ptr<RootSignature> rootSignature;
    std::string name;
};
