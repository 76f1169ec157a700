// Checks the shader objects the build produces: SPIR-V, register → binding
// mapping, and the storage-image format fix-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Just enough SPIR-V reading to check what the runtime relies on.
struct Module {
    // ~0u means that the decoration was not found. It matches no expected number, so a missing set
    // or binding fails the comparison instead of passing as 0.
    struct Binding {
        uint32_t set = ~0u, binding = ~0u;
    };
    std::map<std::string, Binding> bindings; // variable (or block) name → set/binding
    std::vector<uint32_t> storageImageFormats;
    std::vector<uint32_t> capabilities;
    bool valid = false;
};

// Reads the module in one pass over its instructions and resolves the names afterwards. Each early
// return leaves valid false, so a caller must check that before using the rest.
Module Load(const std::string& file)
{
    std::ifstream in(std::string(SHADER_SAMPLES_DIR) + "/" + file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);

    Module m;
    // A SPIR-V module begins with five header words, the first being this magic number. A file
    // that cannot be opened gives no words and ends here too.
    if (w.size() < 5 || w[0] != 0x07230203)
        return m;
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, uint32_t> pointee, variableType;
    std::map<uint32_t, Module::Binding> decorations;
    for (size_t at = 5; at < w.size();) {
        // The first word of an instruction holds the opcode in its low half and the length in
        // words, itself included, in its high half.
        const uint32_t op = w[at] & 0xFFFF, count = w[at] >> 16;
        // A length of 0 would keep the loop in place for good, and one beyond the end would make
        // the reads below leave the buffer.
        if (count == 0 || at + count > w.size())
            return m;
        const uint32_t* i = &w[at];
        // OpName: the target id, then a zero-terminated string packed into the following words.
        if (op == 5 && count >= 3)
            names[i[1]] = reinterpret_cast<const char*>(&i[2]);
        if (op == 17)
            m.capabilities.push_back(i[1]);
        // OpTypeImage: a Sampled operand of 2 marks a storage image, and the word after it is the
        // image format.
        if (op == 25 && i[7] == 2)
            m.storageImageFormats.push_back(i[8]);
        // Pointer types and variables are recorded so that a variable can be traced to its block:
        // variable id to pointer type, then to the type pointed at.
        if (op == 32)
            pointee[i[1]] = i[3];
        if (op == 59)
            variableType[i[2]] = i[1];
        // OpDecorate: 34 is DescriptorSet and 33 is Binding. They come as separate instructions,
        // so both fill the same entry, found by the target's id.
        if (op == 71 && count >= 4 && i[2] == 34)
            decorations[i[1]].set = i[3];
        if (op == 71 && count >= 4 && i[2] == 33)
            decorations[i[1]].binding = i[3];
        at += count;
    }
    // Names are resolved only now, because decorations stand before the types and variables they
    // refer to.
    for (const auto& [id, binding] : decorations) {
        std::string name = names[id];
        if (name.empty())
            name = names[pointee[variableType[id]]]; // cbuffer: named by its block
        m.bindings[name] = binding;
    }
    m.valid = true;
    return m;
}

constexpr uint32_t kFormatUnknown = 0, kFormatRgba32f = 1;
constexpr uint32_t kCapStorageImageWriteWithoutFormat = 56;

// The register space becomes the set, and each register class has its own range of bindings: b
// from 0, t from 32, s from 64 and u from 96. So u1 gets 97.
TEST(ShaderBuild, RegistersMapToSetsAndShiftedBindings)
{
    const Module m = Load("WriteMips_CS.cso");
    ASSERT_TRUE(m.valid);
    struct Case {
        const char* name;
        uint32_t set, binding;
    };
    const Case cases[] = {
        {"Params", 0, 0},       // b0
        {"Extra", 1, 2},        // b2, space1
        {"Source", 0, 32},      // t0
        {"LinearClamp", 0, 64}, // s0
        {"OutMip0", 0, 96},     // u0
        {"OutMip1", 0, 97},     // u1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT, because at() on a missing name would throw instead of reporting which case
        // failed.
        ASSERT_TRUE(m.bindings.count(c.name));
        EXPECT_EQ(m.bindings.at(c.name).set, c.set);
        EXPECT_EQ(m.bindings.at(c.name).binding, c.binding);
    }
}

TEST(ShaderBuild, WriteOnlyStorageImagesHaveNoFormat)
{
    const Module m = Load("WriteMips_CS.cso");
    ASSERT_TRUE(m.valid);
    // With no storage images the loop below would check nothing and still pass.
    ASSERT_FALSE(m.storageImageFormats.empty());
    for (uint32_t format : m.storageImageFormats)
        EXPECT_EQ(format, kFormatUnknown);
    // Storage images written without a format need this capability, and it must be declared
    // exactly once.
    EXPECT_EQ(std::count(m.capabilities.begin(), m.capabilities.end(), kCapStorageImageWriteWithoutFormat), 1);
}

TEST(ShaderBuild, StorageImagesThatAreReadKeepTheirFormat)
{
    const Module m = Load("ReadWrite_CS.cso");
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.bindings.at("Image").set, 2u);
    // The same shift applies: 99 is 96 + 3, the fourth u register.
    EXPECT_EQ(m.bindings.at("Image").binding, 99u);
    ASSERT_EQ(m.storageImageFormats.size(), 1u);
    EXPECT_EQ(m.storageImageFormats[0], kFormatRgba32f);
    EXPECT_EQ(std::count(m.capabilities.begin(), m.capabilities.end(), kCapStorageImageWriteWithoutFormat), 0);
}

} // namespace
