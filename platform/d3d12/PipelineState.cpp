/*
 * Turns D3D12 graphics and compute pipeline descriptions into Vulkan pipelines. Both initializers
 * first take a reference on the root signature and parse the SPIR-V, then PlanBindings matches the
 * shaders' bindings to root parameters and obtains the layout that pipeline creation needs. For
 * graphics, a group of helpers translates the fixed-function state into one GraphicsStates object,
 * whose structures point into each other and so must stay in place until the Vulkan call returns.
 * A failed step reports an error and returns a failure code, leaving whatever was already acquired
 * to the destructor.
 */
#include "platform/d3d12/PipelineState.h"

#include "platform/d3d12/Device.h"
#include "platform/d3d12/Formats.h"
#include "platform/d3d12/Runtime.h"
#include "platform/d3d12/SpirvModule.h"
#include "platform/d3d12/VulkanEnums.h"

#include <cstring>
#include <map>
#include <sstream>

namespace standin::d3d12 {
namespace {

// Wording for the messages of PlanBindings, in D3D12 terms, so the Vulkan fragment stage is called
// a pixel shader.
const char* StageName(VkShaderStageFlagBits stage)
{
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT:
        return "vertex shader";
    case VK_SHADER_STAGE_FRAGMENT_BIT:
        return "pixel shader";
    case VK_SHADER_STAGE_COMPUTE_BIT:
        return "compute shader";
    default:
        return "shader";
    }
}

// D3D12 has one read mask and one write mask for both faces while Vulkan stores them per face, so
// the caller passes the same pair twice. The reference value stays 0 here because it is dynamic
// state, set while recording.
VkStencilOpState StencilFace(const D3D12_DEPTH_STENCILOP_DESC& d, uint8_t readMask, uint8_t writeMask)
{
    VkStencilOpState s{};
    s.failOp = StencilOp(d.StencilFailOp);
    s.passOp = StencilOp(d.StencilPassOp);
    s.depthFailOp = StencilOp(d.StencilDepthFailOp);
    s.compareOp = CompareOp(d.StencilFunc, VK_COMPARE_OP_ALWAYS);
    s.compareMask = readMask;
    s.writeMask = writeMask;
    return s;
}

// Widens a static sampler to the ordinary sampler description, so that PlanBindings can get it
// from the device through GetSampler. Register, space and visibility are left out, as they say
// where the sampler is bound and not how it samples.
D3D12_SAMPLER_DESC FromStatic(const D3D12_STATIC_SAMPLER_DESC& s)
{
    D3D12_SAMPLER_DESC d{};
    d.Filter = s.Filter;
    d.AddressU = s.AddressU;
    d.AddressV = s.AddressV;
    d.AddressW = s.AddressW;
    d.MipLODBias = s.MipLODBias;
    d.MaxAnisotropy = s.MaxAnisotropy;
    d.ComparisonFunc = s.ComparisonFunc;
    // The two tests together turn the enum into a colour: transparent black gives rgb 0 and alpha
    // 0, opaque black gives rgb 0 and alpha 1, and opaque white gives 1 for both.
    float alpha = s.BorderColor == D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK ? 0.0f : 1.0f;
    float rgb = s.BorderColor == D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE ? 1.0f : 0.0f;
    d.BorderColor[0] = d.BorderColor[1] = d.BorderColor[2] = rgb;
    d.BorderColor[3] = alpha;
    d.MinLOD = s.MinLOD;
    d.MaxLOD = s.MaxLOD;
    return d;
}

// A shader module that lives until pipeline creation is over.
class ScopedModule {
public:
    ScopedModule(VkDevice device, const SpirvModule& module)
        : device_(device)
    {
        // A module without words leaves the handle null and the destructor idle.
        // InitializeGraphics depends on this when there is no pixel shader, since it builds both
        // scoped modules regardless.
        if (module.Words().empty())
            return;
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes while SPIR-V is counted in 32-bit words, so 300 words
        // give 1200.
        info.codeSize = module.Words().size() * 4;
        info.pCode = module.Words().data();
        vkCreateShaderModule(device_, &info, nullptr, &handle_);
    }
    // Destroyed at once and not through Retire: Vulkan allows a shader module to go as soon as the
    // pipelines made from it have been created, even if those are in use.
    ~ScopedModule()
    {
        if (handle_)
            vkDestroyShaderModule(device_, handle_, nullptr);
    }
    // A copy would own the same handle and destroy it a second time.
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    VkShaderModule Get() const { return handle_; }

private:
    VkDevice device_;
    VkShaderModule handle_ = VK_NULL_HANDLE;
};

} // namespace

PipelineState::PipelineState(Device* device)
    : DeviceChild("ID3D12PipelineState", device)
{}

PipelineState::~PipelineState()
{
    // The handles are copied to locals because the retired function may run after this object is
    // gone, so it must not capture this.
    VkDevice vk = Owner()->Vk();
    VkPipeline pipeline = pipeline_;
    // Capturing the shared pointer keeps the layout record alive at least until the pipeline built
    // with it has been destroyed.
    auto layout = layout_;
    if (pipeline)
        Owner()->Retire([vk, pipeline, layout] { vkDestroyPipeline(vk, pipeline, nullptr); });
    // Null when initialization stopped before a root signature was stored; otherwise this gives
    // back the reference taken by the initializer.
    if (root_)
        root_->Release();
}

// Accepts the pipeline state interface and the D3D12 interfaces it derives from.
bool PipelineState::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12PipelineState, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

// Needs root_ to be set. Bindings are collected by set and binding number, so one that both stages
// use, say set 0 binding 3, becomes a single entry carrying both stage bits. Problems with a
// binding are reported here with its register and name, which is why the callers return without
// adding a message.
bool PipelineState::PlanBindings(const char* call, const std::vector<const SpirvModule*>& modules)
{
    // The ordered map yields the bindings sorted by set and then binding, so the list given to
    // GetLayout does not depend on the order in which the shaders declare them.
    std::map<std::pair<uint32_t, uint32_t>, PlannedBinding> planned;
    for (const SpirvModule* module : modules) {
        for (const SpirvBinding& b : module->Bindings()) {
            RegisterClass cls = RegisterClass::Cbv;
            uint32_t reg = 0;
            // Splits the flat binding number back into a register class and a register. When that
            // fails there is no register to name, so the message gives just the space.
            const bool known = RegisterOfBinding(b.binding, cls, reg);
            std::ostringstream where;
            where << call << ": the " << StageName(module->Stage()) << " uses ";
            if (known)
                where << "register " << RegisterPrefix(cls) << reg << " space " << b.set;
            else
                where << "space " << b.set;
            where << " ('" << b.name << "', binding " << b.binding << ")";
            if (!known) {
                ReportError(where.str() + ", which is outside the register classes the shader build produces");
                return false;
            }
            BindingSource source;
            // The stage takes part in the lookup because a D3D12 root parameter can be restricted
            // to one shader stage.
            if (!root_->Find(cls, b.set, reg, module->Stage(), source)) {
                ReportError(where.str() + ", which the root signature does not provide");
                return false;
            }
            using Kind = BindingSource::Kind;
            bool fits = true;
            switch (source.kind) {
            case Kind::RootConstants:
                // A block of root constants is seen by the shader as one uniform buffer, so an
                // array of buffers cannot be fed from it.
                fits = b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && b.count == 1;
                break;
            case Kind::RootDescriptor: {
                // A root descriptor stands for a single buffer: a CBV must be declared as a
                // uniform buffer, and the SRV and UAV kinds as a storage buffer. Arrays and
                // textures have to come from a table.
                auto type = root_->Description().parameters[source.parameter].type;
                fits = b.count == 1 &&
                       (type == D3D12_ROOT_PARAMETER_TYPE_CBV ? b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                              : b.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
                break;
            }
            case Kind::StaticSampler:
                fits = b.type == VK_DESCRIPTOR_TYPE_SAMPLER && b.count == 1;
                break;
            case Kind::Table:
                // D3D12 keeps textures and samplers in separate descriptors, so no single table
                // entry could fill a combined image sampler.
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
            // A Vulkan set layout has one entry per binding, with one type and one count. A later
            // stage can therefore only add its stage bit to the entry, and a differing declaration
            // has to fail.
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
    for (auto& [key, p] : planned)
        bindings.push_back(p);
    layout_ = root_->GetLayout(bindings);
    // Both the shared record and the handle inside it must exist, because the callers read
    // layout_->layout without another check.
    return layout_ && layout_->layout;
}

// Runs once on a fresh object. The root signature comes first because PlanBindings searches it,
// and the pipeline last because it needs the layout PlanBindings stores.
HRESULT PipelineState::InitializeCompute(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc)
{
    compute_ = true;
    if (!desc.pRootSignature) {
        ReportError("CreateComputePipelineState: no root signature");
        return E_INVALIDARG;
    }
    root_ = static_cast<RootSignature*>(desc.pRootSignature);
    // Taken right after the pointer is stored, so the Release in the destructor is balanced
    // whichever later check fails.
    root_->AddRef();
    SpirvModule module;
    std::string error;
    if (!module.Parse(desc.CS.pShaderBytecode, desc.CS.BytecodeLength, error)) {
        ReportError("CreateComputePipelineState: " + error);
        return E_INVALIDARG;
    }
    // The stage is read from the module itself, so a vertex or pixel shader passed as CS is caught
    // before Vulkan sees it.
    if (module.Stage() != VK_SHADER_STAGE_COMPUTE_BIT) {
        ReportError("CreateComputePipelineState: CS is not a compute shader");
        return E_INVALIDARG;
    }
    if (!PlanBindings("CreateComputePipelineState", {&module}))
        return E_INVALIDARG;
    // Must stay in scope until vkCreateComputePipelines returns, since the stage structure holds
    // its raw handle.
    ScopedModule shader(Owner()->Vk(), module);
    VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    stage.module = shader.Get();
    // The entry point has to carry exactly this name in the SPIR-V.
    stage.pName = "main";
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = stage;
    info.layout = layout_->layout;
    if (vkCreateComputePipelines(Owner()->Vk(), Owner()->PipelineCache(), 1, &info, nullptr, &pipeline_) !=
        VK_SUCCESS) {
        // A failure of the Vulkan call gives E_FAIL, whereas a description rejected by the checks
        // above gives E_INVALIDARG.
        ReportError("CreateComputePipelineState: vkCreateComputePipelines failed");
        return E_FAIL;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Graphics pipelines: each block of fixed-function state from its part of the description

namespace {

// Everything a graphics pipeline is made from, kept in one place until the pipeline exists
// (the create-info structures point into each other).
struct GraphicsStates {
    // VertexInputState stores the data pointers of these two vectors once they are filled. Adding
    // an element later could reallocate them and leave vertexInput pointing at freed memory.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkVertexInputBindingDescription> bindings;
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // A member because Vulkan takes the mask by pointer, and MultisampleState has returned by the
    // time it is read.
    VkSampleMask sampleMask = 0;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Eight is the D3D12 limit on simultaneous render targets. BlendState checks the count before
    // it writes here or to colorFormats.
    VkPipelineColorBlendAttachmentState blends[8]{};
    VkFormat colorFormats[8]{};
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Vertex strides come with IASetVertexBuffers, as in D3D12 (last entry, left out when
    // the pipeline reads no vertex buffers).
    VkDynamicState dynamicStates[6] = {
        VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
        VK_DYNAMIC_STATE_STENCIL_REFERENCE,  VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    // Names the attachment formats in place of a render pass. DepthStencilState and BlendState
    // each fill their part, and InitializeGraphics chains it to the create info.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};

    GraphicsStates() = default;
    // A copy would keep pointers to the arrays and masks of the original object.
    GraphicsStates(const GraphicsStates&) = delete;
    GraphicsStates& operator=(const GraphicsStates&) = delete;
};

// D3D12 semantic names ignore case, so they are compared in upper case. A null name becomes an
// empty string, and the lambda takes unsigned char because toupper is undefined for negative
// values.
std::string UpperCase(const char* text)
{
    std::string name = text ? text : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

// Text for error messages: semantic TEXCOORD with index 1 reads TEXCOORD1, and an input without a
// semantic reads "at location 2".
std::string InputName(const SpirvInput& input)
{
    return input.semantic.empty() ? "at location " + std::to_string(input.location)
                                  : input.semantic + std::to_string(input.semanticIndex);
}

// The vertex shader input an input-layout element feeds (by semantic when every input has
// one, else by order), or -1.
int InputOfElement(const std::vector<SpirvInput>& inputs, const D3D12_INPUT_ELEMENT_DESC& e, UINT element,
                   bool bySemantic)
{
    int found = -1;
    for (size_t k = 0; k < inputs.size(); ++k) {
        // Only the element's name is converted, so the semantics held by the module must already
        // be in upper case to match. By order, element 2 simply takes inputs[2], whatever its
        // location. The loop runs to the end, so the last match wins.
        if (bySemantic ? inputs[k].semantic == UpperCase(e.SemanticName) && inputs[k].semanticIndex == e.SemanticIndex
                       : k == element)
            found = static_cast<int>(k);
    }
    return found;
}

bool VertexInputState(const D3D12_INPUT_LAYOUT_DESC& layout, const SpirvModule& vs, GraphicsStates& s,
                      std::string& error)
{
    std::map<uint32_t, VkVertexInputBindingDescription> bindings;
    // The end of the most recent element in each slot, which is where an appended element starts.
    // Slots advance independently, and a slot not seen before starts at 0.
    std::map<uint32_t, uint32_t> nextOffset;
    const auto& inputs = vs.Inputs();
    // A single input without a semantic switches the whole layout to matching by order; the two
    // ways are not mixed.
    const bool bySemantic =
        std::all_of(inputs.begin(), inputs.end(), [](const SpirvInput& in) { return !in.semantic.empty(); });
    std::vector<bool> matched(inputs.size(), false);
    for (UINT i = 0; i < layout.NumElements; ++i) {
        const D3D12_INPUT_ELEMENT_DESC& e = layout.pInputElementDescs[i];
        const uint32_t offset =
            e.AlignedByteOffset == D3D12_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
        const FormatInfo& fmt = GetFormatInfo(e.Format);
        // Advanced before the unread elements are skipped, because they still take up room in the
        // vertex. A 12-byte position followed by two appended 8-byte elements gives offsets 0, 12
        // and 20, even if the shader ignores the middle one.
        nextOffset[e.InputSlot] = offset + fmt.bytesPerBlock;
        const int input = InputOfElement(inputs, e, i, bySemantic);
        if (input < 0)
            continue; // elements the shader does not read are allowed
        // Checked after the skip, so an unsupported format matters only in an element the shader
        // reads.
        if (fmt.vkFormat == VK_FORMAT_UNDEFINED) {
            error = std::string("input element ") + e.SemanticName + " has unsupported format " + FormatName(e.Format);
            return false;
        }
        matched[input] = true;
        s.attributes.push_back({inputs[input].location, e.InputSlot, fmt.vkFormat, offset});
        const bool perInstance = e.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
        // Elements in the same slot share one binding description, so the map keeps a slot from
        // being listed twice, which Vulkan forbids.
        VkVertexInputBindingDescription& b = bindings[e.InputSlot];
        b.binding = e.InputSlot;
        b.stride = 0; // set when vertex buffers are bound
        b.inputRate = perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
        // The plain Vulkan instance rate steps once per instance, so a slower step cannot be
        // expressed with this structure.
        if (perInstance && e.InstanceDataStepRate > 1) {
            error = "instance data step rates above 1 are not supported";
            return false;
        }
    }
    // The reverse check: layout elements may go unread, but each shader input needs an attribute
    // to supply it.
    for (size_t k = 0; k < matched.size(); ++k) {
        if (!matched[k]) {
            error = "the vertex shader input " + InputName(inputs[k]) + " is missing from the input layout";
            return false;
        }
    }
    for (auto& [slot, b] : bindings)
        s.bindings.push_back(b);
    // The pointers are taken only now, when both vectors have reached their final size.
    s.vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(s.bindings.size());
    s.vertexInput.pVertexBindingDescriptions = s.bindings.data();
    s.vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(s.attributes.size());
    s.vertexInput.pVertexAttributeDescriptions = s.attributes.data();
    return true;
}

bool InputAssemblyState(D3D12_PRIMITIVE_TOPOLOGY_TYPE type, GraphicsStates& s, std::string& error)
{
    // The actual topology is dynamic state set while recording. The value stored here fixes the
    // class, such as lines or triangles, that the dynamic one has to belong to.
    if (!TopologyClass(type, s.assembly.topology)) {
        error = "unsupported primitive topology type " + std::to_string(type);
        return false;
    }
    // Only the counts are fixed in the pipeline; the viewport and scissor rectangles are dynamic.
    s.viewport.viewportCount = 1;
    s.viewport.scissorCount = 1;
    return true;
}

void RasterizerState(const D3D12_RASTERIZER_DESC& rs, GraphicsStates& s)
{
    VkPipelineRasterizationStateCreateInfo& raster = s.raster;
    // The sense is inverted: without depth clamping Vulkan clips against the depth range, so
    // switching clipping off in D3D12 means switching clamping on.
    raster.depthClampEnable = rs.DepthClipEnable ? VK_FALSE : VK_TRUE;
    raster.polygonMode = PolygonMode(rs.FillMode);
    raster.cullMode = CullMode(rs.CullMode);
    // The viewport is flipped, so window-space winding is the same as in D3D12.
    raster.frontFace = rs.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // Vulkan has a separate switch that D3D12 lacks. The clamp value does not count, since it only
    // limits a bias that one of the other two produces.
    raster.depthBiasEnable = rs.DepthBias != 0 || rs.SlopeScaledDepthBias != 0.0f;
    raster.depthBiasConstantFactor = static_cast<float>(rs.DepthBias);
    raster.depthBiasClamp = rs.DepthBiasClamp;
    raster.depthBiasSlopeFactor = rs.SlopeScaledDepthBias;
    // Vulkan accepts no other static width unless the wide lines feature is enabled.
    raster.lineWidth = 1.0f;
}

void MultisampleState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, GraphicsStates& s)
{
    // A count of 0 is taken as 1, because Vulkan's sample counts start at one.
    s.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(std::max(1u, desc.SampleDesc.Count));
    s.sampleMask = desc.SampleMask;
    s.multisample.pSampleMask = &s.sampleMask;
    s.multisample.alphaToCoverageEnable = desc.BlendState.AlphaToCoverageEnable ? VK_TRUE : VK_FALSE;
}

bool DepthStencilState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, GraphicsStates& s, std::string& error)
{
    // Without a depth format the tests, the writes and both attachment formats are switched off,
    // even if the description enables them.
    const bool hasDepth = desc.DSVFormat != DXGI_FORMAT_UNKNOWN;
    const FormatInfo& depthFormat = GetFormatInfo(desc.DSVFormat);
    if (hasDepth && !depthFormat.depth) {
        error = std::string("DSVFormat ") + FormatName(desc.DSVFormat) + " is not a depth format";
        return false;
    }
    const D3D12_DEPTH_STENCIL_DESC& ds = desc.DepthStencilState;
    VkPipelineDepthStencilStateCreateInfo& depth = s.depth;
    depth.depthTestEnable = hasDepth && ds.DepthEnable;
    // In D3D12 turning the depth test off also stops depth writes, so the write mask alone is not
    // enough.
    depth.depthWriteEnable = hasDepth && ds.DepthEnable && ds.DepthWriteMask == D3D12_DEPTH_WRITE_MASK_ALL;
    depth.depthCompareOp = CompareOp(ds.DepthFunc, VK_COMPARE_OP_ALWAYS);
    depth.stencilTestEnable = hasDepth && depthFormat.stencil && ds.StencilEnable;
    depth.front = StencilFace(ds.FrontFace, ds.StencilReadMask, ds.StencilWriteMask);
    depth.back = StencilFace(ds.BackFace, ds.StencilReadMask, ds.StencilWriteMask);
    depth.maxDepthBounds = 1.0f;
    s.rendering.depthAttachmentFormat = hasDepth ? depthFormat.vkFormat : VK_FORMAT_UNDEFINED;
    // A combined format is named for both attachments, while a format with depth only leaves the
    // stencil side undefined.
    s.rendering.stencilAttachmentFormat = hasDepth && depthFormat.stencil ? depthFormat.vkFormat : VK_FORMAT_UNDEFINED;
    return true;
}

VkPipelineColorBlendAttachmentState AttachmentBlend(const D3D12_RENDER_TARGET_BLEND_DESC& b)
{
    VkPipelineColorBlendAttachmentState v{};
    v.blendEnable = b.BlendEnable ? VK_TRUE : VK_FALSE;
    v.srcColorBlendFactor = BlendFactor(b.SrcBlend);
    v.dstColorBlendFactor = BlendFactor(b.DestBlend);
    v.colorBlendOp = BlendOp(b.BlendOp);
    v.srcAlphaBlendFactor = BlendFactor(b.SrcBlendAlpha);
    v.dstAlphaBlendFactor = BlendFactor(b.DestBlendAlpha);
    v.alphaBlendOp = BlendOp(b.BlendOpAlpha);
    // The D3D12 write bits for red, green, blue and alpha are 1, 2, 4 and 8, the same as in
    // Vulkan, so masking off the higher bits is all the conversion needed.
    v.colorWriteMask = b.RenderTargetWriteMask & 0xF;
    return v;
}

bool BlendState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, GraphicsStates& s, std::string& error)
{
    // Has to come before the loop, which indexes arrays of eight entries.
    if (desc.NumRenderTargets > 8) {
        error = "more than 8 render targets";
        return false;
    }
    for (UINT i = 0; i < desc.NumRenderTargets; ++i) {
        // Unless independent blending is on, D3D12 applies the settings of target 0 to all targets
        // and ignores the other entries.
        s.blends[i] = AttachmentBlend(desc.BlendState.RenderTarget[desc.BlendState.IndependentBlendEnable ? i : 0]);
        s.colorFormats[i] = GetFormatInfo(desc.RTVFormats[i]).vkFormat;
        // An UNKNOWN entry is accepted, so there may be gaps between targets. Only a named format
        // without a Vulkan counterpart fails.
        if (desc.RTVFormats[i] != DXGI_FORMAT_UNKNOWN && s.colorFormats[i] == VK_FORMAT_UNDEFINED) {
            error = std::string("RTVFormats[") + std::to_string(i) + "] " + FormatName(desc.RTVFormats[i]) +
                    " is not supported";
            return false;
        }
    }
    // The blend state and the rendering info must agree on the number of colour attachments, so
    // both take it from the same field.
    s.blend.attachmentCount = desc.NumRenderTargets;
    s.blend.pAttachments = s.blends;
    s.rendering.colorAttachmentCount = desc.NumRenderTargets;
    s.rendering.pColorAttachmentFormats = s.colorFormats;
    return true;
}

void DynamicState(GraphicsStates& s)
{
    // Gives 6 states, or 5 when no vertex buffer is read, which drops the stride entry at the end
    // of the array. It reads s.bindings, so VertexInputState has to run first.
    s.dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(s.dynamicStates)) - (s.bindings.empty() ? 1 : 0);
    s.dynamic.pDynamicStates = s.dynamicStates;
}

} // namespace

// The vertex shader and the optional pixel shader, checked for their stages.
bool PipelineState::ParseGraphicsShaders(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, SpirvModule& vs,
                                         SpirvModule& ps, std::string& error)
{
    if (!vs.Parse(desc.VS.pShaderBytecode, desc.VS.BytecodeLength, error))
        return error = "VS: " + error, false;
    if (vs.Stage() != VK_SHADER_STAGE_VERTEX_BIT)
        return error = "VS is not a vertex shader", false;
    // A pipeline without a pixel shader is valid, for instance to write depth only. The module
    // then stays unparsed, and the caller looks at the bytecode length before using it.
    if (desc.PS.BytecodeLength == 0)
        return true;
    if (!ps.Parse(desc.PS.pShaderBytecode, desc.PS.BytecodeLength, error))
        return error = "PS: " + error, false;
    if (ps.Stage() != VK_SHADER_STAGE_FRAGMENT_BIT)
        return error = "PS is not a pixel shader", false;
    return true;
}

HRESULT PipelineState::InitializeGraphics(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc)
{
    const char* call = "CreateGraphicsPipelineState";
    // For errors not yet reported. PlanBindings reports its own, so its failure below returns
    // directly.
    auto fail = [&](const std::string& text) {
        ReportError(std::string(call) + ": " + text);
        return E_INVALIDARG;
    };
    if (!desc.pRootSignature)
        return fail("no root signature");
    root_ = static_cast<RootSignature*>(desc.pRootSignature);
    root_->AddRef();
    // Refused instead of ignored, because leaving a stage out would draw something else than the
    // caller asked for.
    if (desc.GS.BytecodeLength || desc.HS.BytecodeLength || desc.DS.BytecodeLength)
        return fail("geometry and tessellation shaders are not supported");
    if (desc.StreamOutput.NumEntries)
        return fail("stream output is not supported");

    SpirvModule vs, ps;
    std::string error;
    if (!ParseGraphicsShaders(desc, vs, ps, error))
        return fail(error);
    const bool hasPixelShader = desc.PS.BytecodeLength > 0;
    std::vector<const SpirvModule*> modules{&vs};
    if (hasPixelShader)
        modules.push_back(&ps);
    if (!PlanBindings(call, modules))
        return E_INVALIDARG;

    GraphicsStates s;
    if (!VertexInputState(desc.InputLayout, vs, s, error))
        return fail(error);
    // The highest slot in use plus one, not the number of slots: slots 0 and 3 give 4. The gaps
    // are included, so a loop up to this count reaches each slot the layout reads.
    for (const VkVertexInputBindingDescription& b : s.bindings)
        vertexSlots_ = std::max(vertexSlots_, b.binding + 1);
    if (vertexSlots_ > 16)
        return fail("input slots above 15 are not supported");
    if (!InputAssemblyState(desc.PrimitiveTopologyType, s, error))
        return fail(error);
    RasterizerState(desc.RasterizerState, s);
    MultisampleState(desc, s);
    if (!DepthStencilState(desc, s, error))
        return fail(error);
    if (!BlendState(desc, s, error))
        return fail(error);
    DynamicState(s);

    ScopedModule vsModule(Owner()->Vk(), vs);
    // Empty when there is no pixel shader; the second stage entry then has a null module, and a
    // stageCount of 1 keeps Vulkan from reading it.
    ScopedModule psModule(Owner()->Vk(), ps);
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].module = vsModule.Get();
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].pName = "main";
    stages[1].module = psModule.Get();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].pName = "main";

    // Chaining the rendering info supplies the attachment formats for dynamic rendering, so the
    // render pass stays null.
    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &s.rendering};
    info.stageCount = hasPixelShader ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &s.vertexInput;
    info.pInputAssemblyState = &s.assembly;
    info.pViewportState = &s.viewport;
    info.pRasterizationState = &s.raster;
    info.pMultisampleState = &s.multisample;
    info.pDepthStencilState = &s.depth;
    info.pColorBlendState = &s.blend;
    info.pDynamicState = &s.dynamic;
    info.layout = layout_->layout;
    if (vkCreateGraphicsPipelines(Owner()->Vk(), Owner()->PipelineCache(), 1, &info, nullptr, &pipeline_) !=
        VK_SUCCESS) {
        ReportError(std::string(call) + ": vkCreateGraphicsPipelines failed");
        return E_FAIL;
    }
    return S_OK;
}

} // namespace standin::d3d12
