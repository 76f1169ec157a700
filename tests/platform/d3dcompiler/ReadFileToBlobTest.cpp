/*
 * Checks D3DReadFileToBlob and D3DCreateBlob against real files on disk. The fixture empties its
 * output folder before each test, the test writes what it needs there, and the path goes to the
 * reader as a wide string. Success is judged by blob size and content, failure by the HRESULT and
 * a nulled out pointer.
 */
#include <d3dcompiler.h>
#include <wsl/wrladapter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using Microsoft::WRL::ComPtr;
namespace fs = std::filesystem;

namespace {

class ReadFileToBlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(ENGINE_TEST_OUTPUT_DIR) / "d3dcompiler";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // Takes the name as UTF-8. The temporary stream closes at the end of its statement, so the
    // bytes are on disk before the path is returned.
    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / fs::u8path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::wstring Wide(const fs::path& path) { return path.wstring(); }

    fs::path dir_;
};

TEST_F(ReadFileToBlobTest, ReadsTheWholeFileByteForByte)
{
    // The explicit length of 14 (8 header bytes plus "binary") keeps the embedded zeros; without
    // it the string would end at the first one.
    const std::string bytes("\x03\x02\x23\x07\0\0\x01\0binary", 14);
    const fs::path path = Write("shader.cso", bytes);

    ComPtr<ID3DBlob> blob;
    ASSERT_EQ(D3DReadFileToBlob(Wide(path).c_str(), &blob), S_OK);
    ASSERT_EQ(blob->GetBufferSize(), bytes.size());
    EXPECT_EQ(std::memcmp(blob->GetBufferPointer(), bytes.data(), bytes.size()), 0);
}

TEST_F(ReadFileToBlobTest, EmptyFileGivesAnEmptyBlob)
{
    const fs::path path = Write("empty.cso", "");
    ComPtr<ID3DBlob> blob;
    ASSERT_EQ(D3DReadFileToBlob(Wide(path).c_str(), &blob), S_OK);
    EXPECT_EQ(blob->GetBufferSize(), 0u);
    EXPECT_NE(blob->GetBufferPointer(), nullptr);
}

TEST_F(ReadFileToBlobTest, NonAsciiPathIsFound)
{
    // The literal is split after \xA4 because the "de" that follows are hex digits and would join
    // the escape.
    Write("sch\xC3\xA4"
          "der_\xE2\x82\xAC\xF0\x9F\x8E\xA8.cso",
          "abc");
    const std::wstring path = Wide(dir_) + L"/sch\u00E4der_\u20AC\U0001F3A8.cso";
    ComPtr<ID3DBlob> blob;
    ASSERT_EQ(D3DReadFileToBlob(path.c_str(), &blob), S_OK);
    EXPECT_EQ(blob->GetBufferSize(), 3u);
}

TEST_F(ReadFileToBlobTest, UnreadablePathsFailWithoutABlob)
{
    struct Case {
        const char* what;
        std::wstring path;
    };
    const Case cases[] = {
        {"missing file", Wide(dir_ / "missing.cso")},
        {"missing folder", Wide(dir_ / "nowhere" / "missing.cso")},
        {"a directory", Wide(dir_)},
        {"empty name", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bogus start value proves that the call itself writes null on failure. A raw pointer
        // is used because a ComPtr would try to release it.
        ID3DBlob* blob = reinterpret_cast<ID3DBlob*>(0x1);
        const HRESULT hr = D3DReadFileToBlob(c.path.c_str(), &blob);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(blob, nullptr);
    }
    ComPtr<ID3DBlob> blob;
    EXPECT_EQ(D3DReadFileToBlob(Wide(dir_ / "missing.cso").c_str(), &blob), HRESULT(0x80070002));
    EXPECT_TRUE(FAILED(D3DReadFileToBlob(nullptr, &blob)));
}

TEST_F(ReadFileToBlobTest, BlobAnswersQueryInterfaceAndCountsReferences)
{
    ComPtr<ID3DBlob> blob;
    ASSERT_EQ(D3DCreateBlob(16, &blob), S_OK);
    EXPECT_EQ(blob->GetBufferSize(), 16u);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(blob.As(&unknown), S_OK);
    ComPtr<ID3D10Blob> again;
    ASSERT_EQ(unknown->QueryInterface(IID_PPV_ARGS(&again)), S_OK);
    EXPECT_EQ(again.Get(), blob.Get());

    // Creation, As and QueryInterface leave three references; AddRef makes four, so Release
    // returns three.
    blob->AddRef();
    EXPECT_EQ(blob->Release(), 3u); // blob, unknown, again
}

} // namespace
