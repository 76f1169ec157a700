/*
 * Keeps one Device for the whole test program, created by the first test that asks for it and
 * destroyed by a global GoogleTest environment once the tests have run. Around each test the
 * fixture empties the debug layer's message store, then flushes the three queues and turns the
 * stored errors into test failures. The debug layer therefore has to be enabled before the device
 * exists. The buffer helpers go through the same device and direct queue, so mistakes in them show
 * up in the same check.
 */
#include "FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"

#include <d3dx12.h>

#include <cstring>
#include <stdexcept>

namespace {

std::shared_ptr<Device> testDevice;

// Destroys the device before static destruction, while the runtime still exists.
class DeviceEnvironment : public ::testing::Environment {
public:
    void TearDown() override { FrameworkTest::DestroyTestDevice(); }
};
// Registers the environment during static initialisation, before the tests start. GoogleTest owns
// and deletes the object; the pointer exists only so that the call has a place to run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

} // namespace

Device& FrameworkTest::TestDevice()
{
    // Creates the device on first use, and again if it is asked for after being destroyed.
    if (!testDevice) {
        ComPtr<ID3D12Debug> debug;
        // Must come before device creation, since the layer only applies to devices made
        // afterwards. A failure is let through here and caught by the assertion in SetUp.
        if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
            debug->EnableDebugLayer();
        ComPtr<IDXGIFactory6> factory;
        if (FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory))))
            throw std::runtime_error("no DXGI factory");
        AdapterReader reader(factory);
        reader.ReadAdapters();
        testDevice = Device::Create(AdapterReader::ChooseAdapter(reader.GetAdapters()));
    }
    return *testDevice;
}

void FrameworkTest::DestroyTestDevice()
{
    testDevice.reset();
}

void FrameworkTest::SetUp()
{
    // The info queue interface is available only on a device made with the debug layer, so this
    // query doubles as the check that the layer is on.
    ASSERT_TRUE(SUCCEEDED(TestDevice().GetD3D12Device().As(&infoQueue))) << "the debug layer is not on";
    // Drops what device creation or an earlier test left behind, so that a test answers just for
    // its own messages.
    infoQueue->ClearStoredMessages();
}

void FrameworkTest::TearDown()
{
    // The queues are drained first, because errors found while the work executes would otherwise
    // arrive after the messages had been read.
    TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).Flush();
    TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE).Flush();
    TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY).Flush();
    for (const std::string& message : ErrorMessages())
        ADD_FAILURE() << message;
}

std::vector<std::string> FrameworkTest::ErrorMessages()
{
    std::vector<std::string> errors;
    const UINT64 count = infoQueue->GetNumStoredMessages();
    for (UINT64 i = 0; i < count; ++i) {
        // A message has a variable length: the first call, without a buffer, asks for its size in
        // bytes, and the second fills storage of that size. A message that can't be read is
        // skipped.
        SIZE_T length = 0;
        if (FAILED(infoQueue->GetMessage(i, nullptr, &length)))
            continue;
        std::vector<char> storage(length);
        auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
        if (FAILED(infoQueue->GetMessage(i, message, &length)))
            continue;
        // Warnings and information messages are left out, so they don't fail a test.
        if (message->Severity == D3D12_MESSAGE_SEVERITY_ERROR || message->Severity == D3D12_MESSAGE_SEVERITY_CORRUPTION)
            errors.emplace_back(message->pDescription, message->DescriptionByteLength);
    }
    return errors;
}

ComPtr<ID3D12Resource> FrameworkTest::CreateBuffer(uint64_t size, D3D12_HEAP_TYPE heapType)
{
    const CD3DX12_HEAP_PROPERTIES heap(heapType);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(size);
    // D3D12 prescribes the initial state for two heap types: GENERIC_READ for upload and COPY_DEST
    // for readback. Other heaps start in COMMON.
    const D3D12_RESOURCE_STATES state = heapType == D3D12_HEAP_TYPE_UPLOAD     ? D3D12_RESOURCE_STATE_GENERIC_READ
                                        : heapType == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
                                                                               : D3D12_RESOURCE_STATE_COMMON;
    ComPtr<ID3D12Resource> buffer;
    // A failure is recorded but doesn't stop the function, which then returns a null pointer to
    // the caller.
    EXPECT_EQ(D3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                     IID_PPV_ARGS(&buffer)),
              S_OK);
    return buffer;
}

std::vector<uint8_t> FrameworkTest::ReadBack(ID3D12Resource* source, uint64_t size)
{
    auto readback = CreateBuffer(size, D3D12_HEAP_TYPE_READBACK);
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    auto list = queue.GetCommandList();
    // The state before the copy comes from the tracker, so the source has to be registered with it
    // to get its barrier at submission.
    list->TransitionBarrier(source, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, true);
    list->GetD3D12CommandList()->CopyBufferRegion(readback.Get(), 0, source, 0, size);
    list->TrackResource(readback);
    queue.WaitForFenceValue(queue.ExecuteCommandList(list));

    std::vector<uint8_t> bytes(size);
    void* mapped = nullptr;
    const D3D12_RANGE range{0, static_cast<SIZE_T>(size)};
    EXPECT_EQ(readback->Map(0, &range, &mapped), S_OK);
    std::memcpy(bytes.data(), mapped, size);
    // An empty range tells the driver that the CPU wrote nothing.
    const D3D12_RANGE nothingWritten{0, 0};
    readback->Unmap(0, &nothingWritten);
    return bytes;
}
