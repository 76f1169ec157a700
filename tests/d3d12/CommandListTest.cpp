// Buffer uploads, upload pages and resource lifetime on the stand-in.

#include "FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/UploadBuffer.h"

#include <new>
#include <numeric>
#include <stdexcept>

namespace {

using CommandListTest = FrameworkTest;

// Records uploads and barriers on command lists, mostly runs them on the device's queues, and
// checks the bytes, resource states and references left behind. The usual path is GetCommandList,
// recording, ExecuteCommandList and Flush; a submitted list gives up the resources it tracks only
// once it is recycled. ResourceStateTracker keeps its global states behind static calls, so they
// are shared between lists. The last two tests use no list and allocate straight from an
// UploadBuffer.
TEST_F(CommandListTest, CopyBufferUploadsTheBytesOnTheCopyQueue)
{
    // The byte values wrap after 255, and 3000 is not a multiple of 256, so a width rounded up to
    // that alignment would show.
    std::vector<uint8_t> data(3000);
    std::iota(data.begin(), data.end(), uint8_t{1});

    auto& copyQueue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto list = copyQueue.GetCommandList();
    auto buffer = list->CopyBuffer(data.size(), data.data());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetDesc().Width, data.size());
    copyQueue.ExecuteCommandList(list);
    copyQueue.Flush();

    // Read back on the direct queue: the committed state carries over.
    EXPECT_EQ(ReadBack(buffer.Get(), data.size()), data);
}

TEST_F(CommandListTest, AnEmptyBufferUploadIsRefused)
{
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto list = queue.GetCommandList();
    // A valid pointer, so that only the size of zero can be the reason for the refusal.
    const uint32_t value = 1;
    try {
        list->CopyBuffer(0, &value);
        ADD_FAILURE() << "an empty upload was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot upload an empty buffer.");
    }
    // The refused call leaves the list open, and it can still be submitted.
    queue.ExecuteCommandList(list);
}

TEST_F(CommandListTest, TheGlobalStateForgetsAResourceOnceItIsDestroyed)
{
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto list = queue.GetCommandList();
    // The vector is a temporary that dies at the end of this statement, so CopyBuffer has to take
    // the bytes before it returns.
    ComPtr<ID3D12Resource> buffer = list->CopyBuffer(256, std::vector<uint8_t>(256, 1).data());
    // Serves as a lookup key only: after the last release it points to a destroyed object and must
    // not be dereferenced.
    ID3D12Resource* address = buffer.Get();
    queue.ExecuteCommandList(list);
    list.reset();
    queue.Flush();

    // Still alive (held here): the state the list committed is known.
    const auto committed = ResourceStateTracker::GetGlobalResourceState(address);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(committed->state, D3D12_RESOURCE_STATE_COPY_DEST);

    // The list released its reference when it was recycled; ours is the last.
    ResourceStateTracker::ReleaseResource(buffer);
    EXPECT_FALSE(ResourceStateTracker::GetGlobalResourceState(address).has_value());
}

TEST_F(CommandListTest, TrackedResourcesLiveUntilTheListIsRecycled)
{
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto list = queue.GetCommandList();
    ComPtr<ID3D12Resource> buffer = list->CopyBuffer(256, std::vector<uint8_t>(256, 1).data());
    ID3D12Resource* address = buffer.Get();
    buffer.Reset(); // the list holds the only reference now
    // AddRef returns the new count: one reference from the list plus this one makes 2. The Release
    // below takes it back at once, or the buffer would outlive the list.
    EXPECT_EQ(address->AddRef(), 2u);
    address->Release();
    queue.ExecuteCommandList(list);
    list.reset();
    queue.Flush();
    // Flush has waited for the list to be recycled, which dropped the last reference, so the entry
    // is gone although nothing here called ReleaseResource.
    EXPECT_FALSE(ResourceStateTracker::GetGlobalResourceState(address).has_value());
}

TEST_F(CommandListTest, CloseReportsWhetherFirstUsesNeedBarriersBeforeTheList)
{
    struct Case {
        const char* name;
        bool registered;
        D3D12_RESOURCE_STATES requested;
        bool expectPendingBarriers;
    };
    // A barrier is needed only where the known global state differs from the requested one. For
    // the unregistered resource there is no known state to move from, so none is reported.
    const Case cases[] = {
        {"registered resource moving out of COMMON", true, D3D12_RESOURCE_STATE_COPY_DEST, true},
        {"registered resource already in the requested state", true, D3D12_RESOURCE_STATE_COMMON, false},
        {"resource the framework never registered", false, D3D12_RESOURCE_STATE_COPY_DEST, false},
    };
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    for (const Case& c : cases) {
        ComPtr<ID3D12Resource> buffer = CreateBuffer(256, D3D12_HEAP_TYPE_DEFAULT);
        if (c.registered)
            ResourceStateTracker::AddGlobalResourceState(buffer.Get());
        auto list = queue.GetCommandList();
        // Receives the barriers that must run before the first list.
        auto pending = queue.GetCommandList();
        list->TransitionBarrier(buffer.Get(), c.requested);
        list->TrackResource(buffer);
        // Held across both closes, because Close compares with the global states and then commits
        // the list's final ones; another thread must not change them in between.
        ResourceStateTracker::Lock();
        const bool hasPendingBarriers = list->Close(*pending);
        pending->Close();
        ResourceStateTracker::Unlock();
        EXPECT_EQ(hasPendingBarriers, c.expectPendingBarriers) << c.name;
        if (c.registered) {
            EXPECT_EQ(ResourceStateTracker::GetGlobalResourceState(buffer.Get())->state, c.requested) << c.name;
        }
        ResourceStateTracker::ReleaseResource(buffer);
        // Both lists are closed and never submitted; they are dropped here.
    }
}

TEST_F(CommandListTest, UploadPagesFitExactlyOnePageAndRestartAfterReset)
{
    UploadBuffer upload(D3D12Device());
    const size_t page = UploadBuffer::DefaultPageSize;
    EXPECT_EQ(page, 0x200000u);

    const auto whole = upload.Allocate(page, 256);
    ASSERT_NE(whole.cpu, nullptr);
    static_cast<uint8_t*>(whole.cpu)[page - 1] = 0xAB; // the whole page is writable
    // One byte more than a page can never fit, even on a fresh page, so the request throws.
    EXPECT_THROW(upload.Allocate(page + 1, 256), std::bad_alloc);

    // The first page is full, so this lands on a second one.
    const auto next = upload.Allocate(16, 256);
    EXPECT_NE(next.gpu, whole.gpu);

    // Reset starts again at the first page. Equal CPU and GPU addresses show that the page is
    // reused, not replaced.
    upload.Reset();
    const auto restarted = upload.Allocate(16, 256);
    EXPECT_EQ(restarted.gpu, whole.gpu);
    EXPECT_EQ(restarted.cpu, whole.cpu);
}

// The formula is (offset + alignment - 1) & ~(alignment - 1). For size and alignment 80, the
// second allocation starts from 80: 80 + 79 = 159, and clearing the bits of 79 leaves 144. For 20
// it is 20 + 19 = 39, and clearing the bits of 19 leaves 36.
TEST_F(CommandListTest, UploadOffsetsFollowTheBitwiseRounding)
{
    struct Case {
        size_t size, alignment;
        std::vector<uint64_t> offsets; // of consecutive allocations
    };
    // Alignments that are not powers of two (record sizes) round with the same
    // bitwise formula, which never rounds down: 80 gives multiples of 16, 20 of 4.
    const Case cases[] = {
        {100, 256, {0, 256, 512}},
        {80, 80, {0, 144, 288}},
        {1, 80, {0, 16, 32}},
        {20, 20, {0, 36, 72}},
    };
    for (const Case& c : cases) {
        // A new buffer for each case starts at the beginning of a page, and 4096 bytes hold all
        // three allocations, so the address differences are offsets within one page.
        UploadBuffer upload(D3D12Device(), 4096);
        const auto base = upload.Allocate(c.size, c.alignment).gpu;
        // Starts at 1 because the first allocation is the base itself, with offset 0.
        for (size_t i = 1; i < c.offsets.size(); ++i)
            EXPECT_EQ(upload.Allocate(c.size, c.alignment).gpu - base, c.offsets[i])
                << "size " << c.size << ", alignment " << c.alignment << ", allocation " << i;
    }
}

} // namespace
