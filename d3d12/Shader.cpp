/*
 * Loads compiled bytecode and keeps it with the pipeline state its stage contributes. A vertex
 * shader owns a copy of its input layout and a topology type; a pixel shader carries blend,
 * rasterizer and depth-stencil settings plus the target formats. The pixel shader's constructor
 * fills in complete defaults, so a caller changes only what differs.
 */
#include "d3d12/Shader.h"

#include "d3d12/ThrowIfFailed.h"

#include <d3dcompiler.h>

ComPtr<ID3DBlob> ReadShaderBytecode(const std::string& fileName)
{
    ComPtr<ID3DBlob> blob;
    // Loads the file as it is, with no compilation, so it must already hold compiled bytecode.
    ThrowIfFailed(D3DReadFileToBlob(std::wstring(fileName.begin(), fileName.end()).c_str(), &blob),
                  "The shader \"" + fileName + "\" could not be read");
    return blob;
}

Shader::Shader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, ShaderType type, std::string shaderFile)
    : shaderFile(std::move(shaderFile))
    , entryPoint(std::move(entryPoint))
    , type(type)
    , bytecode(std::move(bytecode))
{}

D3D12_SHADER_BYTECODE Shader::GetBytecode() const
{
    // Without bytecode the result is a null pointer with length 0, which a pipeline description
    // reads as an absent stage. Otherwise the pointer refers to the blob's memory and is valid
    // only while the blob lives.
    if (!bytecode)
        return {nullptr, 0};
    return {bytecode->GetBufferPointer(), bytecode->GetBufferSize()};
}

VertexShader::VertexShader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, std::string shaderFile)
    : Shader(std::move(bytecode), std::move(entryPoint), ShaderType::Vertex, std::move(shaderFile))
{}

void VertexShader::SetInputLayout(const D3D12_INPUT_LAYOUT_DESC& inputLayoutDesc)
{
    semanticNames.clear();
    inputElements.clear();
    for (UINT i = 0; i < inputLayoutDesc.NumElements; ++i) {
        inputElements.push_back(inputLayoutDesc.pInputElementDescs[i]);
        // The text is copied so the caller's strings may go away. Short strings store their
        // characters inside the string object, so a growing vector can still move them.
        semanticNames.emplace_back(inputElements.back().SemanticName ? inputElements.back().SemanticName : "");
    }
    // The names are pointed at only once the vector no longer grows.
    for (size_t i = 0; i < inputElements.size(); ++i)
        inputElements[i].SemanticName = semanticNames[i].c_str();
    // Refers to this object's vectors, so the layout is valid until the next SetInputLayout call
    // or the shader's destruction.
    inputLayout = {inputElements.data(), static_cast<UINT>(inputElements.size())};
}

D3D12_PRIMITIVE_TOPOLOGY_TYPE VertexShader::GetD3D12PrimitiveTopologyType() const
{
    switch (primitiveTopologyType) {
    case Line:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case Point:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    // Values other than Line and Point count as triangles.
    default:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    }
}

PixelShader::PixelShader(ComPtr<ID3DBlob> bytecode, std::string entryPoint, std::string shaderFile, bool noPixelStage)
    : Shader(std::move(bytecode), std::move(entryPoint), ShaderType::Pixel, std::move(shaderFile))
    , noPixelStage(noPixelStage)
{
    blendDesc.AlphaToCoverageEnable = FALSE;
    // Makes each target use its own entry; otherwise Direct3D would apply entry 0 to them all.
    blendDesc.IndependentBlendEnable = TRUE;
    for (auto& target : blendDesc.RenderTarget) {
        target.BlendEnable = FALSE;
        target.LogicOpEnable = FALSE;
        // One times source plus zero times destination is a plain overwrite: source 0.5 over
        // destination 0.8 gives 0.5. Turning on BlendEnable alone therefore changes nothing until
        // the factors are set.
        target.SrcBlend = D3D12_BLEND_ONE;
        target.DestBlend = D3D12_BLEND_ZERO;
        target.BlendOp = D3D12_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D12_BLEND_ONE;
        target.DestBlendAlpha = D3D12_BLEND_ZERO;
        target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
        target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    }

    rasterizerDesc.FillMode = D3D12_FILL_MODE_SOLID;
    rasterizerDesc.CullMode = D3D12_CULL_MODE_BACK;
    // Clockwise triangles face the viewer, so with back-face culling the counter-clockwise ones
    // are dropped.
    rasterizerDesc.FrontCounterClockwise = FALSE;
    rasterizerDesc.DepthBias = 0;
    rasterizerDesc.DepthBiasClamp = 0.0f;
    rasterizerDesc.SlopeScaledDepthBias = 0.0f;
    rasterizerDesc.DepthClipEnable = TRUE;
    rasterizerDesc.MultisampleEnable = FALSE;
    rasterizerDesc.AntialiasedLineEnable = FALSE;
    rasterizerDesc.ForcedSampleCount = 0;
    rasterizerDesc.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;

    depthStencilDesc.DepthEnable = TRUE;
    depthStencilDesc.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    // Equal depth passes too, so a surface drawn again at depth 0.5 over 0.5 is not rejected.
    depthStencilDesc.DepthFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    depthStencilDesc.StencilEnable = FALSE;
    depthStencilDesc.StencilReadMask = D3D12_DEFAULT_STENCIL_READ_MASK;
    depthStencilDesc.StencilWriteMask = D3D12_DEFAULT_STENCIL_WRITE_MASK;
    // The test passes and the stored value is kept on each outcome, so enabling stencil alone has
    // no visible effect.
    const D3D12_DEPTH_STENCILOP_DESC keep{D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                          D3D12_COMPARISON_FUNC_ALWAYS};
    depthStencilDesc.FrontFace = keep;
    depthStencilDesc.BackFace = keep;
}

void PixelShader::SetRenderTargetFormats(const D3D12_RT_FORMAT_ARRAY& formats)
{
    // Eight is the length of RTFormats, so a larger count cannot read past it.
    for (UINT i = 0; i < formats.NumRenderTargets && i < 8; ++i)
        renderTargetFormats[i] = formats.RTFormats[i];
}

void PixelShader::SetDepthStencilFormat(DXGI_FORMAT format)
{
    // Depth-stencil shares the array with the colour formats but has a slot of its own.
    renderTargetFormats[DepthStencilIndex] = format;
}
