/*
 * Turns shader bytecode into a SPIR-V word stream for the driver and a summary of its interface:
 * stage, use of depth comparison, inputs with semantics, and resource bindings. Parse validates
 * the bytes, runs the storage-image pass, then walks the instructions once, filling a temporary
 * Declarations and copying the words that stay. Only then are the variables resolved, because
 * their types, decorations and constants are looked up by id in those finished tables. Each step
 * that fails sets the error text and stops the parse.
 */
#include "platform/d3d12/SpirvModule.h"

#include "platform/d3d12/SpirvStorageImages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>

namespace standin::d3d12 {
namespace {

// Opcodes from the SPIR-V specification, limited to those ScanInstructions reacts to by name.
// Others are copied unchanged.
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

bool IsDepthCompareOp(uint32_t op)
{
    switch (op) {
    case 89:
    case 90:
    case 91:
    case 92: // OpImageSampleDref*, OpImageSampleProjDref*
    case 97: // OpImageDrefGather
    case 307:
    case 308:
    case 311:
    case 312:
    case 316: // sparse variants
        return true;
    default:
        return false;
    }
}

// SPIR-V packs a zero-terminated string into whole words, so "main" takes two: four letters, then
// the terminator with padding. The length limit keeps the read inside the instruction if no
// terminator is found.
std::string ReadString(const uint32_t* words, size_t count)
{
    const char* text = reinterpret_cast<const char*>(words);
    return std::string(text, strnlen(text, count * 4));
}

// Returns false for any other execution model, such as kernels, and leaves stage untouched.
bool StageOf(uint32_t executionModel, VkShaderStageFlagBits& stage)
{
    switch (executionModel) {
    case 0:
        stage = VK_SHADER_STAGE_VERTEX_BIT;
        return true;
    case 1:
        stage = VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
        return true;
    case 2:
        stage = VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
        return true;
    case 3:
        stage = VK_SHADER_STAGE_GEOMETRY_BIT;
        return true;
    case 4:
        stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        return true;
    case 5:
        stage = VK_SHADER_STAGE_COMPUTE_BIT;
        return true;
    default:
        return false;
    }
}

// Upper-cased semantic name and its trailing index ("TEXCOORD1" -> "TEXCOORD", 1).
void SplitSemantic(std::string semantic, SpirvInput& input)
{
    // HLSL semantics ignore case, so one spelling is stored for comparison.
    std::transform(semantic.begin(), semantic.end(), semantic.begin(), [](unsigned char c) { return std::toupper(c); });
    // Walks back over trailing digits: for "TEXCOORD12" it stops at 8, giving the name "TEXCOORD"
    // and index 12. Without digits the index is 0.
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    input.semanticIndex = digits < semantic.size() ? static_cast<uint32_t>(std::stoul(semantic.substr(digits))) : 0;
    input.semantic = semantic.substr(0, digits);
}

} // namespace

// What one pass over the instructions records about the module.
struct SpirvModule::Declarations {
    struct Type {
        uint32_t op = 0;
        uint32_t a = 0, b = 0; // image: dim, sampled; pointer: storage, pointee; array: element, length
    };
    struct Variable {
        uint32_t id, type, storage;
    };
    // Like the other maps here, keyed by the SPIR-V id that the instruction defines or decorates.
    std::unordered_map<uint32_t, Type> types;
    // First value word of each constant, needed to turn an array's length id into a number.
    std::unordered_map<uint32_t, uint32_t> constants;
    std::unordered_map<uint32_t, std::string> names;
    // Per id, decoration to its first operand, or to 1 for a decoration that has none, so count()
    // works as a presence test.
    std::unordered_map<uint32_t, std::map<uint32_t, uint32_t>> decorations;
    std::unordered_map<uint32_t, std::string> semantics;
    std::vector<Variable> variables;
    bool executionModelSeen = false;
};

bool SpirvModule::Parse(const void* code, size_t size, std::string& error)
{
    std::vector<uint32_t> words;
    if (!LoadWords(code, size, words, error))
        return false;

    spirv::StorageImagePatch patch;
    std::string patchError;
    // Has to precede ScanInstructions, which steps by the instruction lengths without checking
    // them itself. Any failure here is reported as truncation.
    if (!spirv::MakeWrittenStorageImagesFormatless(words, patch, patchError)) {
        error = "the SPIR-V module is truncated";
        return false;
    }

    // Needed only during the parse; what outlasts it goes into the members.
    Declarations declarations;
    if (!ScanInstructions(words, declarations, error))
        return false;
    if (!CollectInterface(declarations, error))
        return false;
    return true;
}

bool SpirvModule::LoadWords(const void* code, size_t size, std::vector<uint32_t>& words, std::string& error)
{
    // 20 bytes is the five-word SPIR-V header, the least a module can have, and the stream
    // consists of whole 32-bit words.
    if (!code || size < 20 || size % 4) {
        error = "the shader bytecode is not SPIR-V (size " + std::to_string(size) + ")";
        return false;
    }
    words.resize(size / 4);
    // Copied bytewise, so the caller's buffer needs no particular alignment.
    std::memcpy(words.data(), code, size);
    if (words[0] != 0x07230203) {
        error = "the shader bytecode is not SPIR-V (bad magic number)";
        return false;
    }
    return true;
}

// Records the declarations, the stage and the use of depth comparison, and copies the
// module into words_ without what the driver would need an extension for: the
// SPV_GOOGLE extensions and the HLSL semantic, user-type and counter-buffer decorations.
// The instructions were checked for well-formed lengths by the storage-image fix-up.
bool SpirvModule::ScanInstructions(const std::vector<uint32_t>& in, Declarations& d, std::string& error)
{
    // The five header words carry over unchanged. The id bound among them remains valid, since
    // dropping instructions adds no ids.
    std::vector<uint32_t> out(in.begin(), in.begin() + 5);
    out.reserve(in.size());
    for (size_t i = 5; i < in.size();) {
        // The low half of the first word is the opcode, the high half the length in words
        // including this one. For example, 0x00040047 is opcode 71, OpDecorate, with four words.
        const uint32_t op = in[i] & 0xFFFF;
        const uint32_t len = in[i] >> 16;
        const uint32_t* w = &in[i];
        bool keep = true;
        switch (op) {
        case OpExtension:
            // rfind limited to position 0 is a prefix test.
            if (ReadString(w + 1, len - 1).rfind("SPV_GOOGLE_", 0) == 0)
                keep = false;
            break;
        case OpEntryPoint:
            // The first entry point decides the stage; further ones are kept in the output but not
            // examined.
            if (!d.executionModelSeen) {
                d.executionModelSeen = true;
                if (!StageOf(w[1], stage_)) {
                    error = "unsupported shader stage";
                    return false;
                }
            }
            break;
        case OpName:
            d.names[w[1]] = ReadString(w + 2, len - 2);
            break;
        case OpDecorate:
            // Binding 3 on id 7 has four words and is stored as decorations[7][33] = 3. A plain
            // flag such as Block has three words and is stored as 1.
            if (len >= 3)
                d.decorations[w[1]][w[2]] = len >= 4 ? w[3] : 1;
            break;
        case OpDecorateString:
        case OpMemberDecorateString:
        case OpDecorateId: {
            // The member form has a member index before the decoration, which moves the decoration
            // one word on.
            const uint32_t decoration = op == OpMemberDecorateString ? w[3] : w[2];
            // Only semantics on whole variables are recorded. Those on struct members are dropped
            // from the output without being noted.
            if (op == OpDecorateString && decoration == DecUserSemantic)
                d.semantics[w[1]] = ReadString(w + 3, len - 3);
            if (decoration == DecUserSemantic || decoration == DecUserType || decoration == DecHlslCounterBuffer)
                keep = false;
            break;
        }
        case OpTypeImage:
            // Word 3 is the dimension and word 7 tells sampled from storage use; AddBinding picks
            // the descriptor type from these two.
            d.types[w[1]] = {op, w[3], w[7]};
            break;
        case OpTypeSampler:
        case OpTypeSampledImage:
        case OpTypeStruct:
            d.types[w[1]] = {op, 0, 0};
            break;
        case OpTypeArray:
        case OpTypePointer:
            // Both have two operands after the result id: element type and length id for an array,
            // storage class and pointee type for a pointer.
            d.types[w[1]] = {op, w[2], w[3]};
            break;
        case OpTypeRuntimeArray:
            d.types[w[1]] = {op, w[2], 0};
            break;
        case OpConstant:
            if (len >= 4)
                d.constants[w[2]] = w[3];
            break;
        case OpVariable:
            // The instruction puts the type before the result id, while Variable starts with the
            // id, so the first two are swapped.
            d.variables.push_back({w[2], w[1], w[3]});
            break;
        default:
            // One such instruction anywhere in the module sets the flag, whether or not the entry
            // point reaches it.
            if (IsDepthCompareOp(op))
                depthCompare_ = true;
        }
        if (keep)
            out.insert(out.end(), w, w + len);
        i += len;
    }
    if (!d.executionModelSeen) {
        error = "the SPIR-V module has no entry point";
        return false;
    }
    // Reached only when the whole walk succeeds, so a failed scan leaves words_ as it was.
    words_ = std::move(out);
    return true;
}

// The vertex inputs (by location, with their semantics) and the resource bindings.
bool SpirvModule::CollectInterface(Declarations& d, std::string& error)
{
    for (const Declarations::Variable& v : d.variables) {
        auto pointer = d.types.find(v.type);
        if (pointer == d.types.end() || pointer->second.op != OpTypePointer)
            continue;
        // Creates an empty entry for an undecorated variable, so the tests below need no separate
        // lookup.
        auto& decs = d.decorations[v.id];
        if (v.storage == Input) {
            // Built-ins such as the vertex index are not fed from vertex data, and an input
            // without a location cannot be matched to an attribute.
            if (decs.count(DecBuiltIn) || !decs.count(DecLocation))
                continue;
            SpirvInput input{decs[DecLocation], "", 0};
            // An input without a recorded semantic keeps an empty name and index 0.
            if (auto semantic = d.semantics.find(v.id); semantic != d.semantics.end())
                SplitSemantic(semantic->second, input);
            inputs_.push_back(input);
            continue;
        }
        // Leaves out variables that are not descriptors, such as outputs, private variables and
        // push constants.
        if (v.storage != UniformConstant && v.storage != Uniform && v.storage != StorageBuffer)
            continue;
        if (!decs.count(DecBinding))
            continue;
        if (!AddBinding(d, v.id, pointer->second.b, v.storage, error))
            return false;
    }
    // Variables may be declared in any order; sorting gives the inputs a fixed order by location.
    std::sort(inputs_.begin(), inputs_.end(),
              [](const SpirvInput& a, const SpirvInput& b) { return a.location < b.location; });
    return true;
}

// Fails only for unbounded arrays. A type with no matching descriptor type is passed over with
// true, so the parse goes on without a binding for it.
bool SpirvModule::AddBinding(Declarations& d, uint32_t variable, uint32_t typeId, uint32_t storage, std::string& error)
{
    uint32_t count = 1;
    // Peels off nested arrays and multiplies their lengths: a [2][3] array of textures ends with
    // count 6 and the texture type in typeId.
    while (d.types[typeId].op == OpTypeArray || d.types[typeId].op == OpTypeRuntimeArray) {
        if (d.types[typeId].op == OpTypeRuntimeArray) {
            error = "unbounded resource arrays are not supported (" + d.names[variable] + ")";
            return false;
        }
        count *= d.constants[d.types[typeId].b];
        typeId = d.types[typeId].a;
    }
    const Declarations::Type& t = d.types[typeId];
    VkDescriptorType descriptorType;
    if (t.op == OpTypeImage) {
        const bool buffer = t.a == 5; // Dim Buffer
        const bool storageImage = t.b == 2;
        // A Sampled operand of 2 marks an image that is read or written without a sampler, which
        // is a storage descriptor in Vulkan.
        if (storageImage)
            descriptorType = buffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        else
            descriptorType = buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    } else if (t.op == OpTypeSampler) {
        descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    } else if (t.op == OpTypeSampledImage) {
        descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    } else if (t.op == OpTypeStruct) {
        // SPIR-V has two forms for a storage buffer: the StorageBuffer class, or the older Uniform
        // class with BufferBlock on the struct. A struct matching neither is a uniform buffer.
        descriptorType = storage == StorageBuffer || d.decorations[typeId].count(DecBufferBlock)
                             ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                             : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    } else {
        return true;
    }
    auto& decs = d.decorations[variable];
    // A missing set decoration means set 0. The binding number needs no such default, because
    // CollectInterface has already skipped variables without one.
    bindings_.push_back({decs.count(DecDescriptorSet) ? decs[DecDescriptorSet] : 0, decs[DecBinding], descriptorType,
                         count, d.names[variable]});
    return true;
}

} // namespace standin::d3d12
