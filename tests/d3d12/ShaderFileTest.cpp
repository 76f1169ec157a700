// Compiled shader objects read from disk: the bytes as they are, or a message naming the file.
#include "d3d12/Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Returns the message of the expected exception, or an empty string if the read succeeded, which
// then fails the comparison in the test. Exceptions of other types pass through.
std::string ErrorOf(const std::string& file)
{
    try {
        ReadShaderBytecode(file);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ShaderFileTest, ReadsTheFileOrNamesItWithTheReason)
{
    const fs::path folder = fs::path(ENGINE_TEST_OUTPUT_DIR) / "shader-files";
    // Creates the output folder and, inside it, a directory named like a shader file. Repeated
    // runs are fine, since existing directories are no error.
    fs::create_directories(folder / "folder.cso");
    const fs::path present = folder / "present.cso";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before it is read.
    std::ofstream(present, std::ios::binary) << "bytes";

    const ComPtr<ID3DBlob> blob = ReadShaderBytecode(present.string());
    ASSERT_TRUE(blob);
    ASSERT_EQ(blob->GetBufferSize(), 5u);
    EXPECT_EQ(std::memcmp(blob->GetBufferPointer(), "bytes", 5), 0);

    const std::string missing = (folder / "missing.cso").string();
    EXPECT_EQ(ErrorOf(missing),
              "The shader \"" + missing + "\" could not be read: The system cannot find the file specified.");
    const std::string directory = (folder / "folder.cso").string();
    // Windows refuses to open a directory as an ordinary file and reports denied access, not a
    // missing file.
    EXPECT_EQ(ErrorOf(directory), "The shader \"" + directory + "\" could not be read: Access is denied.");
}

} // namespace
