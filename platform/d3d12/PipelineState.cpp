#include "platform/d3d12/PipelineState.h"

#include "platform/d3d12/Device.h"
#include "platform/d3d12/Formats.h"
#include "platform/d3d12/Runtime.h"
#include "platform/d3d12/SpirvModule.h"

#include <cstring>
#include <map>
#include <sstream>

namespace standin::d3d12 {
namespace {

const char* StageName(VkShaderStageFlagBits stage) {
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return "vertex shader";
    case VK_SHADER_STAGE_FRAGMENT_BIT: return "pixel shader";
    case VK_SHADER_STAGE_COMPUTE_BIT: return "compute shader";
    default: return "shader";
    }
}

VkBlendFactor BlendFactor(D3D12_BLEND b) {
    switch (b) {
    case D3D12_BLEND_ZERO: return VK_BLEND_FACTOR_ZERO;
    case D3D12_BLEND_ONE: return VK_BLEND_FACTOR_ONE;
    case D3D12_BLEND_SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case D3D12_BLEND_INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case D3D12_BLEND_SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case D3D12_BLEND_INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case D3D12_BLEND_DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case D3D12_BLEND_INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case D3D12_BLEND_DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case D3D12_BLEND_INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case D3D12_BLEND_SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case D3D12_BLEND_BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case D3D12_BLEND_INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case D3D12_BLEND_SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case D3D12_BLEND_INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case D3D12_BLEND_SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case D3D12_BLEND_INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default: return VK_BLEND_FACTOR_ONE;
    }
}

VkCompareOp CompareOp(D3D12_COMPARISON_FUNC f) {
    return f >= 1 && f <= 8 ? static_cast<VkCompareOp>(f - 1) : VK_COMPARE_OP_ALWAYS;
}
VkStencilOp StencilOp(D3D12_STENCIL_OP op) {
    return op >= 1 && op <= 8 ? static_cast<VkStencilOp>(op - 1) : VK_STENCIL_OP_KEEP;
}
VkStencilOpState StencilFace(const D3D12_DEPTH_STENCILOP_DESC& d, uint8_t readMask, uint8_t writeMask) {
    VkStencilOpState s{};
    s.failOp = StencilOp(d.StencilFailOp);
    s.passOp = StencilOp(d.StencilPassOp);
    s.depthFailOp = StencilOp(d.StencilDepthFailOp);
    s.compareOp = CompareOp(d.StencilFunc);
    s.compareMask = readMask;
    s.writeMask = writeMask;
    return s;
}

D3D12_SAMPLER_DESC FromStatic(const D3D12_STATIC_SAMPLER_DESC& s) {
    D3D12_SAMPLER_DESC d{};
    d.Filter = s.Filter;
    d.AddressU = s.AddressU;
    d.AddressV = s.AddressV;
    d.AddressW = s.AddressW;
    d.MipLODBias = s.MipLODBias;
    d.MaxAnisotropy = s.MaxAnisotropy;
    d.ComparisonFunc = s.ComparisonFunc;
    float alpha = s.BorderColor == D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK ? 0.0f : 1.0f;
    float rgb = s.BorderColor == D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE ? 1.0f : 0.0f;
    d.BorderColor[0] = d.BorderColor[1] = d.BorderColor[2] = rgb;
    d.BorderColor[3] = alpha;
    d.MinLOD = s.MinLOD;
    d.MaxLOD = s.MaxLOD;
    return d;
}

bool IsComparisonFilter(D3D12_FILTER filter) { return ((filter >> 7) & 3) == 1; }

// A shader module that lives until pipeline creation is over.
class ScopedModule {
public:
    ScopedModule(VkDevice device, const SpirvModule& module) : device_(device) {
        if (module.Words().empty()) return;
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = module.Words().size() * 4;
        info.pCode = module.Words().data();
        vkCreateShaderModule(device_, &info, nullptr, &handle_);
    }
    ~ScopedModule() {
        if (handle_) vkDestroyShaderModule(device_, handle_, nullptr);
    }
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    VkShaderModule Get() const { return handle_; }

private:
    VkDevice device_;
    VkShaderModule handle_ = VK_NULL_HANDLE;
};

} // namespace

PipelineState::PipelineState(Device* device) : DeviceChild("ID3D12PipelineState", device) {}

PipelineState::~PipelineState() {
    VkDevice vk = Owner()->Vk();
    VkPipeline pipeline = pipeline_;
    auto layout = layout_;
    if (pipeline) Owner()->Retire([vk, pipeline, layout] { vkDestroyPipeline(vk, pipeline, nullptr); });
    if (root_) root_->Release();
}

bool PipelineState::Implements(REFIID riid) const {
    return IidIsOneOf<ID3D12PipelineState, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

bool PipelineState::PlanBindings(const char* call, const std::vector<const SpirvModule*>& modules) {
    std::map<std::pair<uint32_t, uint32_t>, PlannedBinding> planned;
    for (const SpirvModule* module : modules) {
        for (const SpirvBinding& b : module->Bindings()) {
            const uint32_t cls = b.binding / 32;
            const uint32_t reg = b.binding % 32;
            std::ostringstream where;
            where << call << ": the " << StageName(module->Stage()) << " uses register "
                  << (cls < 4 ? RegisterPrefix(static_cast<RegisterClass>(cls)) : "?") << reg << " space " << b.set
                  << " ('" << b.name << "', binding " << b.binding << ")";
            if (cls >= 4) {
                ReportError(where.str() + ", which is outside the register classes the shader build produces");
                return false;
            }
            BindingSource source;
            if (!root_->Find(static_cast<RegisterClass>(cls), b.set, reg, module->Stage(), source)) {
                ReportError(where.str() + ", which the root signature does not provide");
                return false;
            }
            using Kind = BindingSource::Kind;
            bool fits = true;
            switch (source.kind) {
            case Kind::RootConstants:
                fits = b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && b.count == 1;
                break;
            case Kind::RootDescriptor: {
                auto type = root_->Description().parameters[source.parameter].type;
                fits = b.count == 1 && (type == D3D12_ROOT_PARAMETER_TYPE_CBV
                                            ? b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                            : b.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
                break;
            }
            case Kind::StaticSampler:
                fits = b.type == VK_DESCRIPTOR_TYPE_SAMPLER && b.count == 1;
                break;
            case Kind::Table:
                fits = b.type != VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                break;
            }
            if (!fits) {
                ReportError(where.str() + ", whose kind does not match its root parameter " +
                            std::to_string(source.parameter));
                return false;
            }
            auto key = std::make_pair(b.set, b.binding);
            auto it = planned.find(key);
            if (it != planned.end()) {
                if (it->second.type != b.type || it->second.count != b.count) {
                    ReportError(where.str() + ", declared differently by another stage");
                    return false;
                }
                it->second.stages |= module->Stage();
                continue;
            }
            PlannedBinding p;
            std::memset(static_cast<void*>(&p), 0, sizeof(p)); // the layout cache compares bytes
            p.set = b.set;
            p.binding = b.binding;
            p.type = b.type;
            p.count = b.count;
            p.stages = module->Stage();
            p.source = source;
            if (source.kind == Kind::StaticSampler) {
                const auto& s = root_->Description().staticSamplers[source.staticSampler];
                // Comparison only where the shader compares; a comparison filter
                // on a normally sampled texture samples it normally.
                bool compare = IsComparisonFilter(s.Filter) && module->UsesDepthCompare();
                p.immutableSampler = Owner()->GetSampler(FromStatic(s), compare);
            }
            planned.emplace(key, p);
        }
    }
    std::vector<PlannedBinding> bindings;
    for (auto& [key, p] : planned) bindings.push_back(p);
    layout_ = root_->GetLayout(bindings);
    return layout_ && layout_->layout;
}

HRESULT PipelineState::InitializeCompute(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc) {
    compute_ = true;
    if (!desc.pRootSignature) {
        ReportError("CreateComputePipelineState: no root signature");
        return E_INVALIDARG;
    }
    root_ = static_cast<RootSignature*>(desc.pRootSignature);
    root_->AddRef();
    SpirvModule module;
    std::string error;
    if (!module.Parse(desc.CS.pShaderBytecode, desc.CS.BytecodeLength, error)) {
        ReportError("CreateComputePipelineState: " + error);
        return E_INVALIDARG;
    }
    if (module.Stage() != VK_SHADER_STAGE_COMPUTE_BIT) {
        ReportError("CreateComputePipelineState: CS is not a compute shader");
        return E_INVALIDARG;
    }
    if (!PlanBindings("CreateComputePipelineState", {&module})) return E_INVALIDARG;
    ScopedModule shader(Owner()->Vk(), module);
    VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    stage.module = shader.Get();
    stage.pName = "main";
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = stage;
    info.layout = layout_->layout;
    if (vkCreateComputePipelines(Owner()->Vk(), Owner()->PipelineCache(), 1, &info, nullptr, &pipeline_) !=
        VK_SUCCESS) {
        ReportError("CreateComputePipelineState: vkCreateComputePipelines failed");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT PipelineState::InitializeGraphics(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc) {
    const char* call = "CreateGraphicsPipelineState";
    auto fail = [&](const std::string& text) {
        ReportError(std::string(call) + ": " + text);
        return E_INVALIDARG;
    };
    if (!desc.pRootSignature) return fail("no root signature");
    root_ = static_cast<RootSignature*>(desc.pRootSignature);
    root_->AddRef();
    if (desc.GS.BytecodeLength || desc.HS.BytecodeLength || desc.DS.BytecodeLength)
        return fail("geometry and tessellation shaders are not supported");
    if (desc.StreamOutput.NumEntries) return fail("stream output is not supported");

    SpirvModule vs, ps;
    std::string error;
    if (!vs.Parse(desc.VS.pShaderBytecode, desc.VS.BytecodeLength, error)) return fail("VS: " + error);
    if (vs.Stage() != VK_SHADER_STAGE_VERTEX_BIT) return fail("VS is not a vertex shader");
    const bool hasPixelShader = desc.PS.BytecodeLength > 0;
    if (hasPixelShader) {
        if (!ps.Parse(desc.PS.pShaderBytecode, desc.PS.BytecodeLength, error)) return fail("PS: " + error);
        if (ps.Stage() != VK_SHADER_STAGE_FRAGMENT_BIT) return fail("PS is not a pixel shader");
    }
    std::vector<const SpirvModule*> modules{&vs};
    if (hasPixelShader) modules.push_back(&ps);
    if (!PlanBindings(call, modules)) return E_INVALIDARG;

    // Vertex inputs: matched to the input layout by semantic, else by order.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::map<uint32_t, VkVertexInputBindingDescription> bindings;
    std::map<uint32_t, uint32_t> nextOffset;
    const bool bySemantic = std::all_of(vs.Inputs().begin(), vs.Inputs().end(),
                                        [](const SpirvInput& in) { return !in.semantic.empty(); });
    std::vector<bool> matched(vs.Inputs().size(), false);
    for (UINT i = 0; i < desc.InputLayout.NumElements; ++i) {
        const D3D12_INPUT_ELEMENT_DESC& e = desc.InputLayout.pInputElementDescs[i];
        uint32_t offset = e.AlignedByteOffset == D3D12_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot]
                                                                             : e.AlignedByteOffset;
        const FormatInfo& fmt = GetFormatInfo(e.Format);
        nextOffset[e.InputSlot] = offset + fmt.bytesPerBlock;
        int input = -1;
        for (size_t k = 0; k < vs.Inputs().size(); ++k) {
            const SpirvInput& in = vs.Inputs()[k];
            if (bySemantic) {
                std::string name = e.SemanticName ? e.SemanticName : "";
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
                if (in.semantic == name && in.semanticIndex == e.SemanticIndex) input = static_cast<int>(k);
            } else if (k == i) {
                input = static_cast<int>(k);
            }
        }
        if (input < 0) continue; // elements the shader does not read are allowed
        if (fmt.vkFormat == VK_FORMAT_UNDEFINED)
            return fail(std::string("input element ") + e.SemanticName + " has unsupported format " +
                        FormatName(e.Format));
        matched[input] = true;
        attributes.push_back({vs.Inputs()[input].location, e.InputSlot, fmt.vkFormat, offset});
        VkVertexInputBindingDescription& b = bindings[e.InputSlot];
        b.binding = e.InputSlot;
        b.stride = 0; // set when vertex buffers are bound
        b.inputRate = e.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                                       : VK_VERTEX_INPUT_RATE_VERTEX;
        if (e.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA && e.InstanceDataStepRate > 1)
            return fail("instance data step rates above 1 are not supported");
    }
    for (size_t k = 0; k < matched.size(); ++k)
        if (!matched[k])
            return fail("the vertex shader input " + (vs.Inputs()[k].semantic.empty() ? std::string("at location ") +
                                                          std::to_string(vs.Inputs()[k].location)
                                                    : vs.Inputs()[k].semantic + std::to_string(vs.Inputs()[k].semanticIndex)) +
                        " is missing from the input layout");
    std::vector<VkVertexInputBindingDescription> bindingList;
    for (auto& [slot, b] : bindings) {
        bindingList.push_back(b);
        vertexSlots_ = std::max(vertexSlots_, slot + 1);
    }
    if (vertexSlots_ > 16) return fail("input slots above 15 are not supported");

    ScopedModule vsModule(Owner()->Vk(), vs);
    ScopedModule psModule(Owner()->Vk(), ps);
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].module = vsModule.Get();
    stages[1].module = psModule.Get();
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].pName = "main";

    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindingList.size());
    vertexInput.pVertexBindingDescriptions = bindingList.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    switch (desc.PrimitiveTopologyType) {
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT: assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; break;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE: assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE: assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; break;
    default: return fail("unsupported primitive topology type " + std::to_string(desc.PrimitiveTopologyType));
    }

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    const D3D12_RASTERIZER_DESC& rs = desc.RasterizerState;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.depthClampEnable = rs.DepthClipEnable ? VK_FALSE : VK_TRUE;
    raster.polygonMode = rs.FillMode == D3D12_FILL_MODE_WIREFRAME ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = rs.CullMode == D3D12_CULL_MODE_FRONT  ? VK_CULL_MODE_FRONT_BIT
                      : rs.CullMode == D3D12_CULL_MODE_BACK ? VK_CULL_MODE_BACK_BIT
                                                            : VK_CULL_MODE_NONE;
    // The viewport is flipped, so window-space winding is the same as in D3D12.
    raster.frontFace = rs.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.depthBiasEnable = rs.DepthBias != 0 || rs.SlopeScaledDepthBias != 0.0f;
    raster.depthBiasConstantFactor = static_cast<float>(rs.DepthBias);
    raster.depthBiasClamp = rs.DepthBiasClamp;
    raster.depthBiasSlopeFactor = rs.SlopeScaledDepthBias;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(std::max(1u, desc.SampleDesc.Count));
    VkSampleMask sampleMask = desc.SampleMask;
    multisample.pSampleMask = &sampleMask;
    multisample.alphaToCoverageEnable = desc.BlendState.AlphaToCoverageEnable ? VK_TRUE : VK_FALSE;

    const bool hasDepth = desc.DSVFormat != DXGI_FORMAT_UNKNOWN;
    const FormatInfo& depthFormat = GetFormatInfo(desc.DSVFormat);
    if (hasDepth && !depthFormat.depth) return fail(std::string("DSVFormat ") + FormatName(desc.DSVFormat) + " is not a depth format");
    const D3D12_DEPTH_STENCIL_DESC& ds = desc.DepthStencilState;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.depthTestEnable = hasDepth && ds.DepthEnable;
    depth.depthWriteEnable = hasDepth && ds.DepthEnable && ds.DepthWriteMask == D3D12_DEPTH_WRITE_MASK_ALL;
    depth.depthCompareOp = CompareOp(ds.DepthFunc);
    depth.stencilTestEnable = hasDepth && depthFormat.stencil && ds.StencilEnable;
    depth.front = StencilFace(ds.FrontFace, ds.StencilReadMask, ds.StencilWriteMask);
    depth.back = StencilFace(ds.BackFace, ds.StencilReadMask, ds.StencilWriteMask);
    depth.maxDepthBounds = 1.0f;

    if (desc.NumRenderTargets > 8) return fail("more than 8 render targets");
    VkPipelineColorBlendAttachmentState blends[8]{};
    VkFormat colorFormats[8]{};
    for (UINT i = 0; i < desc.NumRenderTargets; ++i) {
        const D3D12_RENDER_TARGET_BLEND_DESC& b =
            desc.BlendState.RenderTarget[desc.BlendState.IndependentBlendEnable ? i : 0];
        VkPipelineColorBlendAttachmentState& v = blends[i];
        v.blendEnable = b.BlendEnable ? VK_TRUE : VK_FALSE;
        v.srcColorBlendFactor = BlendFactor(b.SrcBlend);
        v.dstColorBlendFactor = BlendFactor(b.DestBlend);
        v.colorBlendOp = b.BlendOp >= 1 && b.BlendOp <= 5 ? static_cast<VkBlendOp>(b.BlendOp - 1) : VK_BLEND_OP_ADD;
        v.srcAlphaBlendFactor = BlendFactor(b.SrcBlendAlpha);
        v.dstAlphaBlendFactor = BlendFactor(b.DestBlendAlpha);
        v.alphaBlendOp = b.BlendOpAlpha >= 1 && b.BlendOpAlpha <= 5 ? static_cast<VkBlendOp>(b.BlendOpAlpha - 1)
                                                                   : VK_BLEND_OP_ADD;
        v.colorWriteMask = b.RenderTargetWriteMask & 0xF;
        colorFormats[i] = GetFormatInfo(desc.RTVFormats[i]).vkFormat;
        if (desc.RTVFormats[i] != DXGI_FORMAT_UNKNOWN && colorFormats[i] == VK_FORMAT_UNDEFINED)
            return fail(std::string("RTVFormats[") + std::to_string(i) + "] " + FormatName(desc.RTVFormats[i]) +
                        " is not supported");
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = desc.NumRenderTargets;
    blend.pAttachments = blends;

    // Vertex strides come with IASetVertexBuffers, as in D3D12 (last entry,
    // left out when the pipeline reads no vertex buffers).
    VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                      VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                      VK_DYNAMIC_STATE_STENCIL_REFERENCE, VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamicStates)) - (bindingList.empty() ? 1 : 0);
    dynamic.pDynamicStates = dynamicStates;

    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = desc.NumRenderTargets;
    rendering.pColorAttachmentFormats = colorFormats;
    rendering.depthAttachmentFormat = hasDepth ? depthFormat.vkFormat : VK_FORMAT_UNDEFINED;
    rendering.stencilAttachmentFormat = hasDepth && depthFormat.stencil ? depthFormat.vkFormat : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
    info.stageCount = hasPixelShader ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout_->layout;
    if (vkCreateGraphicsPipelines(Owner()->Vk(), Owner()->PipelineCache(), 1, &info, nullptr, &pipeline_) !=
        VK_SUCCESS) {
        ReportError(std::string(call) + ": vkCreateGraphicsPipelines failed");
        return E_FAIL;
    }
    return S_OK;
}

} // namespace standin::d3d12
