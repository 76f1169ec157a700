#pragma once
// Root signatures: our own blob format (D3D12SerializeVersionedRootSignature),
// its decoder, and ID3D12RootSignature, which answers where each shader
// register's data comes from and caches the pipeline layouts built for it.

#include "platform/d3d12/ComObject.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin::d3d12 {

class Device;

struct RootRange {
    D3D12_DESCRIPTOR_RANGE_TYPE type;
    uint32_t count; // UINT_MAX: unbounded
    uint32_t baseRegister;
    uint32_t space;
    D3D12_DESCRIPTOR_RANGE_FLAGS flags;
    uint32_t declaredOffset; // as given (may be D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND)
    uint32_t offset;         // in descriptors from the table start, APPEND resolved
};

struct RootParameter {
    D3D12_ROOT_PARAMETER_TYPE type;
    D3D12_SHADER_VISIBILITY visibility;
    uint32_t shaderRegister = 0;
    uint32_t space = 0;
    uint32_t num32BitValues = 0;
    uint32_t flags = 0;
    std::vector<RootRange> ranges;
};

struct RootSignatureDescription {
    uint32_t flags = 0;
    std::vector<RootParameter> parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
};

// Serialises a v1.0 or v1.1 description; false with a message for invalid ones.
bool EncodeRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& desc, std::vector<uint8_t>& blob,
                         std::string& error);
bool DecodeRootSignature(const void* data, size_t size, RootSignatureDescription& out, std::string& error);

// Register classes in binding order (b, t, s, u), as the shader build shifts them.
enum class RegisterClass : uint32_t { Cbv = 0, Srv = 1, Sampler = 2, Uav = 3 };
const char* RegisterPrefix(RegisterClass c);
// The register class and number behind a shader binding (BindingShifts.h); false for a
// binding outside every class.
bool RegisterOfBinding(uint32_t binding, RegisterClass& cls, uint32_t& reg);

// Where the data of one shader binding comes from.
struct BindingSource {
    enum class Kind : uint32_t { RootConstants, RootDescriptor, Table, StaticSampler };
    Kind kind;
    uint32_t parameter = 0;     // root parameter index
    uint32_t tableOffset = 0;   // descriptor offset inside the table
    uint32_t staticSampler = 0; // index into staticSamplers
};

// One binding of a pipeline layout, with its source.
struct PlannedBinding {
    uint32_t set;
    uint32_t binding;
    VkDescriptorType type;
    uint32_t count;
    VkShaderStageFlags stages;
    BindingSource source;
    VkSampler immutableSampler;
};

struct PipelineLayoutInfo {
    VkDevice device = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> setLayouts;
    std::vector<std::vector<PlannedBinding>> sets; // bindings per set
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ~PipelineLayoutInfo();
};

class RootSignature final : public DeviceChild<ID3D12RootSignature> {
public:
    explicit RootSignature(Device* device);
    HRESULT Initialize(const void* blob, size_t size);

    const RootSignatureDescription& Description() const { return desc_; }
    uint32_t ConstantOffset(uint32_t parameter) const { return constantOffsets_[parameter]; }
    uint32_t ConstantDwords() const { return constantDwords_; }

    // Finds the root parameter (or static sampler) that provides a register
    // to a shader stage.
    bool Find(RegisterClass cls, uint32_t space, uint32_t reg, VkShaderStageFlagBits stage, BindingSource& out) const;
    // Layouts are shared between pipelines whose shaders use the same bindings.
    std::shared_ptr<const PipelineLayoutInfo> GetLayout(const std::vector<PlannedBinding>& bindings);

protected:
    bool Implements(REFIID riid) const override;

private:
    RootSignatureDescription desc_;
    std::vector<uint32_t> constantOffsets_;
    uint32_t constantDwords_ = 0;
    std::mutex layoutsMutex_;
    std::unordered_map<std::string, std::shared_ptr<const PipelineLayoutInfo>> layouts_;
};

bool VisibleTo(D3D12_SHADER_VISIBILITY visibility, VkShaderStageFlagBits stage);

} // namespace standin::d3d12
