#include "platform/d3d12/SpirvModule.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>

namespace standin::d3d12 {
namespace {

enum Op : uint32_t {
    OpName = 5,
    OpExtension = 10,
    OpEntryPoint = 15,
    OpCapability = 17,
    OpTypeImage = 25,
    OpTypeSampler = 26,
    OpTypeSampledImage = 27,
    OpTypeArray = 28,
    OpTypeRuntimeArray = 29,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpVariable = 59,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpDecorateId = 332,
    OpDecorateString = 5632,
    OpMemberDecorateString = 5633,
};

enum Decoration : uint32_t {
    DecBlock = 2,
    DecBufferBlock = 3,
    DecBuiltIn = 11,
    DecLocation = 30,
    DecBinding = 33,
    DecDescriptorSet = 34,
    DecHlslCounterBuffer = 5634,
    DecUserSemantic = 5635,
    DecUserType = 5636,
};

enum StorageClass : uint32_t { UniformConstant = 0, Input = 1, Uniform = 2, StorageBuffer = 12 };

constexpr uint32_t kStorageImageWriteWithoutFormat = 56;

bool IsDepthCompareOp(uint32_t op) {
    switch (op) {
    case 89: case 90: case 91: case 92: // OpImageSampleDref*, OpImageSampleProjDref*
    case 97:                            // OpImageDrefGather
    case 307: case 308: case 311: case 312: case 316: // sparse variants
        return true;
    default:
        return false;
    }
}

std::string ReadString(const uint32_t* words, size_t count) {
    const char* text = reinterpret_cast<const char*>(words);
    return std::string(text, strnlen(text, count * 4));
}

} // namespace

bool SpirvModule::Parse(const void* code, size_t size, std::string& error) {
    if (!code || size < 20 || size % 4) {
        error = "the shader bytecode is not SPIR-V (size " + std::to_string(size) + ")";
        return false;
    }
    std::vector<uint32_t> in(size / 4);
    std::memcpy(in.data(), code, size);
    if (in[0] != 0x07230203) {
        error = "the shader bytecode is not SPIR-V (bad magic number)";
        return false;
    }

    struct Type {
        uint32_t op = 0;
        uint32_t a = 0, b = 0, c = 0; // image: dim, sampled, format index; pointer: storage, pointee; array: elem, length
    };
    std::unordered_map<uint32_t, Type> types;
    std::unordered_map<uint32_t, uint32_t> constants;
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_map<uint32_t, std::map<uint32_t, uint32_t>> decorations;
    std::unordered_map<uint32_t, std::string> semantics;
    struct Variable {
        uint32_t id, type, storage;
    };
    std::vector<Variable> variables;
    bool haveWriteWithoutFormat = false;
    bool executionModelSeen = false;
    bool readsStorageImage = false;
    std::vector<std::pair<size_t, uint32_t>> patchedFormats;

    std::vector<uint32_t> out(in.begin(), in.begin() + 5);
    out.reserve(in.size() + 2);
    size_t firstCapability = SIZE_MAX;
    for (size_t i = 5; i < in.size();) {
        const uint32_t op = in[i] & 0xFFFF;
        const uint32_t len = in[i] >> 16;
        if (len == 0 || i + len > in.size()) {
            error = "the SPIR-V module is truncated";
            return false;
        }
        const uint32_t* w = &in[i];
        bool keep = true;
        switch (op) {
        case OpCapability:
            if (firstCapability == SIZE_MAX) firstCapability = out.size();
            if (w[1] == kStorageImageWriteWithoutFormat) haveWriteWithoutFormat = true;
            break;
        case OpExtension: {
            std::string name = ReadString(w + 1, len - 1);
            if (name.rfind("SPV_GOOGLE_", 0) == 0) keep = false;
            break;
        }
        case OpEntryPoint:
            if (!executionModelSeen) {
                executionModelSeen = true;
                switch (w[1]) {
                case 0: stage_ = VK_SHADER_STAGE_VERTEX_BIT; break;
                case 1: stage_ = VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT; break;
                case 2: stage_ = VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT; break;
                case 3: stage_ = VK_SHADER_STAGE_GEOMETRY_BIT; break;
                case 4: stage_ = VK_SHADER_STAGE_FRAGMENT_BIT; break;
                case 5: stage_ = VK_SHADER_STAGE_COMPUTE_BIT; break;
                default: error = "unsupported shader stage"; return false;
                }
            }
            break;
        case OpName:
            names[w[1]] = ReadString(w + 2, len - 2);
            break;
        case OpDecorate:
            if (len >= 3) decorations[w[1]][w[2]] = len >= 4 ? w[3] : 1;
            break;
        case OpDecorateString:
        case OpMemberDecorateString:
        case OpDecorateId: {
            const uint32_t decoration = op == OpMemberDecorateString ? w[3] : w[2];
            if (op == OpDecorateString && decoration == DecUserSemantic) semantics[w[1]] = ReadString(w + 3, len - 3);
            if (decoration == DecUserSemantic || decoration == DecUserType || decoration == DecHlslCounterBuffer)
                keep = false;
            break;
        }
        case OpTypeImage:
            types[w[1]] = {op, w[3], w[7], 0};
            // A write-only storage image must not demand a format the view may not have.
            if (w[7] == 2 && w[8] != 0) {
                size_t at = out.size() + 8;
                out.insert(out.end(), w, w + len);
                patchedFormats.push_back({at, out[at]});
                out[at] = 0;
                keep = false;
            }
            break;
        case OpTypeSampler:
        case OpTypeSampledImage:
        case OpTypeStruct:
            types[w[1]] = {op, 0, 0, 0};
            break;
        case OpTypeArray:
            types[w[1]] = {op, w[2], w[3], 0};
            break;
        case OpTypeRuntimeArray:
            types[w[1]] = {op, w[2], 0, 0};
            break;
        case OpTypePointer:
            types[w[1]] = {op, w[2], w[3], 0};
            break;
        case OpConstant:
            if (len >= 4) constants[w[2]] = w[3];
            break;
        case OpVariable:
            variables.push_back({w[2], w[1], w[3]});
            break;
        default:
            if (IsDepthCompareOp(op)) depthCompare_ = true;
            if (op == 98) readsStorageImage = true; // OpImageRead needs the declared format
        }
        if (keep) out.insert(out.end(), w, w + len);
        i += len;
    }
    if (!executionModelSeen) {
        error = "the SPIR-V module has no entry point";
        return false;
    }

    for (const Variable& v : variables) {
        auto pointer = types.find(v.type);
        if (pointer == types.end() || pointer->second.op != OpTypePointer) continue;
        auto& decs = decorations[v.id];
        if (v.storage == Input) {
            if (decs.count(DecBuiltIn) || !decs.count(DecLocation)) continue;
            SpirvInput input{decs[DecLocation], "", 0};
            auto sem = semantics.find(v.id);
            if (sem != semantics.end()) {
                std::string s = sem->second;
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
                size_t digits = s.size();
                while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
                input.semanticIndex = digits < s.size() ? static_cast<uint32_t>(std::stoul(s.substr(digits))) : 0;
                input.semantic = s.substr(0, digits);
            }
            inputs_.push_back(input);
            continue;
        }
        if (v.storage != UniformConstant && v.storage != Uniform && v.storage != StorageBuffer) continue;
        if (!decs.count(DecBinding)) continue;
        uint32_t typeId = pointer->second.b;
        uint32_t count = 1;
        while (types[typeId].op == OpTypeArray || types[typeId].op == OpTypeRuntimeArray) {
            if (types[typeId].op == OpTypeRuntimeArray) {
                error = "unbounded resource arrays are not supported (" + names[v.id] + ")";
                return false;
            }
            count *= constants[types[typeId].b];
            typeId = types[typeId].a;
        }
        const Type& t = types[typeId];
        VkDescriptorType descriptorType;
        if (t.op == OpTypeImage) {
            const bool buffer = t.a == 5;
            if (t.b == 2)
                descriptorType = buffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            else
                descriptorType = buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        } else if (t.op == OpTypeSampler) {
            descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        } else if (t.op == OpTypeSampledImage) {
            descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        } else if (t.op == OpTypeStruct) {
            auto& typeDecs = decorations[typeId];
            descriptorType = v.storage == StorageBuffer || typeDecs.count(DecBufferBlock)
                                 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                 : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        } else {
            continue;
        }
        bindings_.push_back({decs.count(DecDescriptorSet) ? decs[DecDescriptorSet] : 0, decs[DecBinding],
                             descriptorType, count, names[v.id]});
    }
    std::sort(inputs_.begin(), inputs_.end(), [](const SpirvInput& a, const SpirvInput& b) { return a.location < b.location; });

    if (readsStorageImage)
        for (const auto& [at, format] : patchedFormats) out[at] = format;
    if (!patchedFormats.empty() && !readsStorageImage && !haveWriteWithoutFormat && firstCapability != SIZE_MAX) {
        const uint32_t capability[2] = {(2u << 16) | OpCapability, kStorageImageWriteWithoutFormat};
        out.insert(out.begin() + static_cast<long>(firstCapability), capability, capability + 2);
    }
    words_ = std::move(out);
    return true;
}

} // namespace standin::d3d12
