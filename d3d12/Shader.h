#pragma once
// Precompiled shader bytecode with the fixed-function state each stage
// carries into a pipeline.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <d3dcommon.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

using Microsoft::WRL::ComPtr;

enum class ShaderType : uint32_t { Vertex = 0, Hull = 1, Domain = 2, Geometry = 3, Pixel = 4, Compute = 5 };

// One register a shader declares: register, space and kind (1 shader
// resource, 2 constant buffer, 4 unordered access, 8 sampler).
struct ResourceBinding {
    enum Kind : uint8_t { ShaderResource = 1, ConstantBuffer = 2, UnorderedAccess = 4, Sampler = 8 };

    uint16_t shaderRegister = 0;
    uint16_t registerSpace = 0;
    uint8_t kind = 0;

    bool operator==(const ResourceBinding&) const = default;
};

template <>
struct std::hash<ResourceBinding> {
    size_t operator()(const ResourceBinding& binding) const noexcept
    {
        return (static_cast<size_t>(binding.shaderRegister) << 24) ^ (static_cast<size_t>(binding.registerSpace) << 8) ^
               binding.kind;
    }
};

// The compiled shader object file (.cso) read whole; throws a std::runtime_error that
// names the file and says why it could not be read.
ComPtr<ID3DBlob> ReadShaderBytecode(const std::string& fileName);

class Shader {
public:
    Shader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, ShaderType type, std::string shaderFile);
    virtual ~Shader() = default;

    ShaderType GetType() const { return type; }
    const std::string& GetShaderFile() const { return shaderFile; }
    const std::string& GetEntryPoint() const { return entryPoint; }
    D3D12_SHADER_BYTECODE GetBytecode() const;

    // The shader's declared interface by name; documentation only.
    std::unordered_map<std::string, ResourceBinding> bindingNames;

private:
    std::string shaderFile;
    std::string entryPoint;
    ShaderType type;
    ComPtr<ID3DBlob> bytecode;
};

class VertexShader : public Shader {
public:
    // The program's own topology classes.
    enum PrimitiveTopology : uint32_t { Line = 0, Point = 1, Triangle = 2 };

    VertexShader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, std::string shaderFile);

    // Copies the elements and their semantic names.
    void SetInputLayout(const D3D12_INPUT_LAYOUT_DESC& inputLayoutDesc);
    D3D12_INPUT_LAYOUT_DESC GetInputLayout() const { return inputLayout; }
    D3D12_PRIMITIVE_TOPOLOGY_TYPE GetD3D12PrimitiveTopologyType() const;

    uint32_t primitiveTopologyType = Triangle;

private:
    std::vector<std::string> semanticNames;
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    D3D12_INPUT_LAYOUT_DESC inputLayout{};
};

class PixelShader : public Shader {
public:
    static constexpr uint32_t DepthStencilIndex = 8;

    PixelShader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, std::string shaderFile, bool noPixelStage = false);

    void SetRenderTargetFormats(const D3D12_RT_FORMAT_ARRAY& formats);
    void SetDepthStencilFormat(DXGI_FORMAT format);
    bool HasNoPixelStage() const { return noPixelStage; }

    // Attachment index (0-7 colour, 8 depth-stencil) to format.
    std::unordered_map<uint32_t, DXGI_FORMAT> renderTargetFormats;
    D3D12_BLEND_DESC blendDesc{};
    D3D12_RASTERIZER_DESC rasterizerDesc{};
    D3D12_DEPTH_STENCIL_DESC depthStencilDesc{};

private:
    bool noPixelStage;
};
