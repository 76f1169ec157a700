// Submission, fence values and recycling of command lists on the stand-in.

#include "FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/ResourceStateTracker.h"

#include <set>

namespace {

using CommandQueueTest = FrameworkTest;

const D3D12_COMMAND_LIST_TYPE queueTypes[] = {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COMPUTE,
                                              D3D12_COMMAND_LIST_TYPE_COPY};

TEST_F(CommandQueueTest, ConsecutiveSubmissionsReturnConsecutiveFenceValues)
{
    for (const auto type : queueTypes) {
        auto& queue = TestDevice().GetCommandQueue(type);
        EXPECT_EQ(queue.GetCommandListType(), type);
        const uint64_t first = queue.ExecuteCommandList(queue.GetCommandList());
        const uint64_t second = queue.ExecuteCommandList(queue.GetCommandList());
        EXPECT_EQ(second, first + 1) << "queue type " << type;
        queue.WaitForFenceValue(second);
        EXPECT_TRUE(queue.IsFenceComplete(second));
        EXPECT_GE(queue.GetD3D12Fence()->GetCompletedValue(), second);
        // An already reached value returns at once.
        queue.WaitForFenceValue(first);
    }
}

TEST_F(CommandQueueTest, FlushReturnsOnlyAfterTheSubmittedListsAreRecycled)
{
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    queue.Flush(); // start from an idle queue

    auto list = queue.GetCommandList();
    CommandList* submitted = list.get();
    // Some real work, so the GPU is still busy right after submission.
    auto buffer = list->CopyBuffer(1 << 20, std::vector<uint8_t>(1 << 20, 7).data());
    const uint64_t value = queue.ExecuteCommandList(list);
    list.reset();
    queue.Flush();
    EXPECT_TRUE(queue.IsFenceComplete(value));

    // The submitted list is back in the pool (behind lists recycled earlier),
    // reset and ready to record again.
    std::set<CommandList*> recycled;
    std::vector<std::shared_ptr<CommandList>> lists;
    for (int i = 0; i < 16; ++i) {
        lists.push_back(queue.GetCommandList());
        recycled.insert(lists.back().get());
    }
    EXPECT_TRUE(recycled.count(submitted)) << "the submitted list was not recycled";
    for (auto& again : lists) {
        again->TransitionBarrier(buffer.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE);
        queue.ExecuteCommandList(again);
    }
    queue.Flush();
}

TEST_F(CommandQueueTest, SubmittingFasterThanTheGpuRunsReusesABoundedPoolOfLists)
{
    // A queue of its own, so that the count of lists it creates starts from zero.
    CommandQueue queue(TestDevice(), D3D12_COMMAND_LIST_TYPE_DIRECT);
    constexpr uint64_t size = 16 << 20;
    ComPtr<ID3D12Resource> source = CreateBuffer(size, D3D12_HEAP_TYPE_UPLOAD);
    ComPtr<ID3D12Resource> destination = CreateBuffer(size, D3D12_HEAP_TYPE_DEFAULT);
    ResourceStateTracker::AddGlobalResourceState(destination.Get());

    // Each copy takes the GPU far longer than recording and submitting it takes the
    // loop, so the GPU falls behind at once and stays behind.
    for (int i = 0; i < 100; ++i) {
        auto list = queue.GetCommandList();
        list->TransitionBarrier(destination.Get(), D3D12_RESOURCE_STATE_COPY_DEST,
                                D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, true);
        list->GetD3D12CommandList()->CopyBufferRegion(destination.Get(), 0, source.Get(), 0, size);
        list->TrackResource(source);
        list->TrackResource(destination);
        queue.ExecuteCommandList(list);
    }
    queue.Flush();

    // At most the bound in flight, plus the list whose barrier list was being taken.
    EXPECT_LE(queue.GetCreatedCommandListCount(), CommandQueue::MaxInFlightCommandLists + 1);
    ResourceStateTracker::ReleaseResource(destination);
}

TEST_F(CommandQueueTest, ThreadNamesFollowTheQueueType)
{
    EXPECT_EQ(TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).GetInFlightThreadName(),
              "ProccessInFlightCommandLists (Direct)");
    EXPECT_EQ(TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY).GetInFlightThreadName(),
              "ProccessInFlightCommandLists (Copy)");
}

} // namespace
