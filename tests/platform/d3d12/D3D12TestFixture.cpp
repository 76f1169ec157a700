/*
 * Keeps one command list open between calls: tests and helpers record into it, and ExecuteAndWait
 * closes it, submits it, blocks until the GPU is done and opens it again. UploadTexture and
 * ReadBack record behind whatever the test has already recorded and then run all of it. The waits
 * share one fence, one rising counter and one event, whichever queue they are for, so they have to
 * happen one at a time. Helpers that return a value report failures with EXPECT and still return,
 * since ASSERT needs a void function; a failed ASSERT in the others leaves only that helper, not
 * the test.
 */
#include "D3D12TestFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

// The order matters: the debug layer has to be enabled before the device is created, and the info
// queue can be queried only from a device that has it. The command list is created open, so a test
// can record at once.
void D3D12Test::SetUp()
{
    ComPtr<ID3D12Debug> debug;
    ASSERT_EQ(D3D12GetDebugInterface(IID_PPV_ARGS(&debug)), S_OK);
    debug->EnableDebugLayer();
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)), S_OK);
    ASSERT_EQ(device->QueryInterface(IID_PPV_ARGS(&infoQueue)), S_OK);
    D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    ASSERT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), S_OK);
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), S_OK);
    ASSERT_EQ(
        device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr, IID_PPV_ARGS(&list)),
        S_OK);
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), S_OK);
    // Auto-reset, so a successful wait clears the event for the next one.
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
}

// Runs even when SetUp failed part of the way, hence the checks for existing objects. The messages
// are read after the wait, so that those raised while the GPU finishes are included, and the event
// is closed last because the wait needs it.
void D3D12Test::TearDown()
{
    // Closing can still add messages about commands that were recorded but never run, so it comes
    // before the messages are read.
    if (list)
        list->Close();
    if (queue)
        WaitForQueue(queue.Get());
    if (infoQueue)
        for (const std::string& message : Messages(D3D12_MESSAGE_SEVERITY_ERROR))
            ADD_FAILURE() << message;
    if (event)
        CloseHandle(event);
}

// Queues a signal with the next counter value and sleeps until the fence reaches it: the first
// call waits for 1, the second for 2. The final comparison catches an event that was set for some
// other reason. After 10 seconds without the signal the helper fails and returns with the queue
// possibly still busy.
void D3D12Test::WaitForQueue(ID3D12CommandQueue* q)
{
    ASSERT_EQ(q->Signal(fence.Get(), ++fenceValue), S_OK);
    ASSERT_EQ(fence->SetEventOnCompletion(fenceValue, event), S_OK);
    ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    ASSERT_GE(fence->GetCompletedValue(), fenceValue);
}

// Resetting the list clears its state, so pipeline, root signature, heaps, targets and viewport
// have to be set again after this call, and also after UploadTexture and ReadBack, which end in
// it.
void D3D12Test::ExecuteAndWait(ID3D12CommandQueue* q)
{
    if (!q)
        q = queue.Get();
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.Get()};
    q->ExecuteCommandLists(1, lists);
    WaitForQueue(q);
    // Comes after the wait because an allocator must not be reset while the GPU still executes
    // commands stored in it.
    ASSERT_EQ(allocator->Reset(), S_OK);
    ASSERT_EQ(list->Reset(allocator.Get(), nullptr), S_OK);
}

// Upload heaps require the generic-read state from the start; the other buffers begin in the
// common state and are promoted by their first use. If creation fails, the test is marked failed
// and a null pointer returned.
ComPtr<ID3D12Resource> D3D12Test::CreateBuffer(uint64_t size, D3D12_HEAP_TYPE heap, D3D12_RESOURCE_FLAGS flags)
{
    D3D12_HEAP_PROPERTIES props{heap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER, 0,    size, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                             D3D12_TEXTURE_LAYOUT_ROW_MAJOR,  flags};
    ComPtr<ID3D12Resource> buffer;
    EXPECT_EQ(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc,
                                              heap == D3D12_HEAP_TYPE_UPLOAD ? D3D12_RESOURCE_STATE_GENERIC_READ
                                                                             : D3D12_RESOURCE_STATE_COMMON,
                                              nullptr, IID_PPV_ARGS(&buffer)),
              S_OK);
    return buffer;
}

// The data is copied before the call returns, so the source may go away at once. The buffer itself
// has to be kept until the GPU has finished reading it.
ComPtr<ID3D12Resource> D3D12Test::CreateUploadBuffer(const void* data, uint64_t size)
{
    ComPtr<ID3D12Resource> buffer = CreateBuffer(size, D3D12_HEAP_TYPE_UPLOAD);
    void* mapped = nullptr;
    EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
    std::memcpy(mapped, data, size);
    buffer->Unmap(0, nullptr);
    return buffer;
}

// A mips value of 0 creates the full chain; the count can then be read from the texture's GetDesc.
ComPtr<ID3D12Resource> D3D12Test::CreateTexture2D(DXGI_FORMAT format, uint32_t width, uint32_t height, uint16_t mips,
                                                  D3D12_RESOURCE_FLAGS flags)
{
    D3D12_HEAP_PROPERTIES props{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1,
                                1};
    D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0,    width, height, 1, mips, format, {1, 0},
                             D3D12_TEXTURE_LAYOUT_UNKNOWN,       flags};
    ComPtr<ID3D12Resource> texture;
    EXPECT_EQ(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                              IID_PPV_ARGS(&texture)),
              S_OK);
    return texture;
}

// Spreads the packed rows to the pitch the GPU copy demands, then copies from an upload buffer.
// For a 2x2 RGBA texture a row is 8 bytes and the pitch 256: the second row moves from byte 8 to
// byte 256, and the staging size is 264, as the last row is not padded.
void D3D12Test::UploadTexture(ID3D12Resource* texture, uint32_t subresource, const void* data)
{
    D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
    UINT rows = 0;
    UINT64 rowSize = 0, total = 0;
    device->GetCopyableFootprints(&desc, subresource, 1, 0, &layout, &rows, &rowSize, &total);
    std::vector<uint8_t> staging(total);
    for (UINT z = 0; z < layout.Footprint.Depth; ++z)
        for (UINT r = 0; r < rows; ++r)
            std::memcpy(staging.data() + layout.Offset + (z * rows + r) * layout.Footprint.RowPitch,
                        static_cast<const uint8_t*>(data) + (z * rows + r) * rowSize, rowSize);
    ComPtr<ID3D12Resource> upload = CreateUploadBuffer(staging.data(), staging.size());
    D3D12_TEXTURE_COPY_LOCATION dst{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    dst.SubresourceIndex = subresource;
    D3D12_TEXTURE_COPY_LOCATION src{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    src.PlacedFootprint = layout;
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    D3D12_RESOURCE_BARRIER barrier =
        TransitionBarrier(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->ResourceBarrier(1, &barrier);
    // The local upload buffer is released on return, so the copy has to be finished here.
    ExecuteAndWait();
}

// Copies one subresource into a readback buffer and strips the row padding on the CPU: a 32x32
// RGBA texture has 128 used bytes in each 256-byte row and returns 4096 bytes.
std::vector<uint8_t> D3D12Test::ReadBack(ID3D12Resource* texture, uint32_t subresource)
{
    D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
    UINT rows = 0;
    UINT64 rowSize = 0, total = 0;
    device->GetCopyableFootprints(&desc, subresource, 1, 0, &layout, &rows, &rowSize, &total);
    ComPtr<ID3D12Resource> readback = CreateBuffer(total, D3D12_HEAP_TYPE_READBACK);
    // A UAV barrier without a resource covers all UAV accesses, so shader writes recorded earlier
    // are complete before the copy reads them.
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    list->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION dst{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    dst.PlacedFootprint = layout;
    D3D12_TEXTURE_COPY_LOCATION src{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    src.SubresourceIndex = subresource;
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    ExecuteAndWait();
    void* mapped = nullptr;
    EXPECT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    std::vector<uint8_t> out(rowSize * rows * layout.Footprint.Depth);
    for (UINT i = 0; i < rows * layout.Footprint.Depth; ++i)
        std::memcpy(out.data() + i * rowSize,
                    static_cast<const uint8_t*>(mapped) + layout.Offset + i * layout.Footprint.RowPitch, rowSize);
    readback->Unmap(0, nullptr);
    return out;
}

// The description is copied with its pointers, so parameters, ranges and samplers have to stay
// alive during the call. On failure the serialiser's text, if there is any, goes into the test
// output and the result is null.
ComPtr<ID3D12RootSignature> D3D12Test::CreateRootSignature(const D3D12_ROOT_SIGNATURE_DESC1& desc)
{
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC versioned{};
    versioned.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    versioned.Desc_1_1 = desc;
    ComPtr<ID3DBlob> blob, errors;
    HRESULT hr = D3D12SerializeVersionedRootSignature(&versioned, &blob, &errors);
    EXPECT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    ComPtr<ID3D12RootSignature> signature;
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(
            device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&signature)),
            S_OK);
    }
    return signature;
}

// Opened in binary mode so that no byte is translated. A missing file fails the test and gives an
// empty vector.
std::vector<char> D3D12Test::LoadShader(const std::string& name)
{
    std::ifstream file(std::string(D3D12_TEST_SHADER_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// Each message is fetched in two steps, first its size and then its content, because the text lies
// behind the structure in the same block. The text is copied into a string since that block ends
// with the iteration. The severity has to match exactly, so two severities need two calls.
std::vector<std::string> D3D12Test::Messages(D3D12_MESSAGE_SEVERITY severity)
{
    std::vector<std::string> out;
    for (UINT64 i = 0; i < infoQueue->GetNumStoredMessages(); ++i) {
        SIZE_T size = 0;
        infoQueue->GetMessage(i, nullptr, &size);
        std::vector<char> storage(size);
        auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
        if (infoQueue->GetMessage(i, message, &size) == S_OK && message->Severity == severity)
            out.emplace_back(message->pDescription);
    }
    return out;
}

// TearDown no longer sees the messages stored up to this call.
void D3D12Test::ClearMessages()
{
    infoQueue->ClearStoredMessages();
}

// Covers all subresources at once, so they must all be in the before state when the barrier
// executes.
D3D12_RESOURCE_BARRIER TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                         D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
    return barrier;
}
