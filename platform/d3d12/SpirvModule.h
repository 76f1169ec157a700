#pragma once
// Reads what pipeline creation needs from a SPIR-V shader object: the stage,
// the resource bindings (set = register space, binding = register + class
// shift), the vertex inputs with their HLSL semantics, and whether it samples
// with depth comparison. Also patches the module for Vulkan: write-only
// storage images get format Unknown (SpirvStorageImages.h), and the HLSL
// semantic decorations are dropped so the driver needs no extension for them.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standin::d3d12 {

struct SpirvBinding {
    uint32_t set;
    uint32_t binding;
    VkDescriptorType type;
    uint32_t count;
    std::string name;
};

struct SpirvInput {
    uint32_t location;
    std::string semantic; // upper case, without the index
    uint32_t semanticIndex;
};

class SpirvModule {
public:
    // False with a message when the bytes are not a usable SPIR-V module.
    bool Parse(const void* code, size_t size, std::string& error);

    VkShaderStageFlagBits Stage() const { return stage_; }
    const std::vector<SpirvBinding>& Bindings() const { return bindings_; }
    const std::vector<SpirvInput>& Inputs() const { return inputs_; }
    bool UsesDepthCompare() const { return depthCompare_; }
    const std::vector<uint32_t>& Words() const { return words_; }

private:
    struct Declarations;
    static bool LoadWords(const void* code, size_t size, std::vector<uint32_t>& words, std::string& error);
    bool ScanInstructions(const std::vector<uint32_t>& in, Declarations& declarations, std::string& error);
    bool CollectInterface(Declarations& declarations, std::string& error);
    bool AddBinding(Declarations& declarations, uint32_t variable, uint32_t typeId, uint32_t storage,
                    std::string& error);

    std::vector<uint32_t> words_;
    VkShaderStageFlagBits stage_ = VK_SHADER_STAGE_VERTEX_BIT;
    std::vector<SpirvBinding> bindings_;
    std::vector<SpirvInput> inputs_;
    bool depthCompare_ = false;
};

} // namespace standin::d3d12
