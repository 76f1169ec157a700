// Costs of the framework's per-frame bookkeeping: descriptor free-list
// traffic, automatic transitions, upload allocations, and a submit-and-recycle
// round trip on the stand-in.

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/DescriptorFreeList.h"
#include "d3d12/Device.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/UploadBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Views created and destroyed as a frame does: allocate n small ranges, free
// them all, release at the frame's end.
void BM_DescriptorFreeListFrame(benchmark::State& state)
{
    const auto ranges = static_cast<uint32_t>(state.range(0));
    DescriptorFreeList list(4096);
    std::vector<uint32_t> offsets(ranges);
    for (auto _ : state) {
        for (uint32_t i = 0; i < ranges; ++i)
            offsets[i] = *list.Allocate(1 + i % 4);
        for (uint32_t i = 0; i < ranges; ++i)
            list.Free(offsets[i], 1 + i % 4);
        list.ReleaseStale();
    }
    state.SetItemsProcessed(state.iterations() * ranges);
}
BENCHMARK(BM_DescriptorFreeListFrame)->Arg(64)->Arg(512);

// n resources, each moved through three states in one list, then resolved and
// committed as at submission.
void BM_StateTrackerList(benchmark::State& state)
{
    const auto resources = static_cast<size_t>(state.range(0));
    std::vector<char> addresses(resources);
    for (size_t i = 0; i < resources; ++i)
        ResourceStateTracker::AddGlobalResourceState(reinterpret_cast<ID3D12Resource*>(&addresses[i]));
    const D3D12_RESOURCE_STATES states[] = {D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                            D3D12_RESOURCE_STATE_RENDER_TARGET};
    auto discard = [](UINT, const D3D12_RESOURCE_BARRIER*) {};
    ResourceStateTracker tracker;
    for (auto _ : state) {
        for (D3D12_RESOURCE_STATES after : states)
            for (size_t i = 0; i < resources; ++i) {
                D3D12_RESOURCE_BARRIER barrier{};
                barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
                barrier.Transition.pResource = reinterpret_cast<ID3D12Resource*>(&addresses[i]);
                barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
                barrier.Transition.StateAfter = after;
                tracker.ResourceBarrier(barrier);
            }
        tracker.FlushResourceBarriers(discard);
        ResourceStateTracker::Lock();
        tracker.FlushPendingResourceBarriers(discard);
        tracker.CommitFinalResourceStates();
        ResourceStateTracker::Unlock();
    }
    state.SetItemsProcessed(state.iterations() * resources * 3);
}
BENCHMARK(BM_StateTrackerList)->Arg(16)->Arg(256);

std::shared_ptr<Device>& BenchDevice()
{
    static std::shared_ptr<Device> device = [] {
        ComPtr<IDXGIFactory6> factory;
        CreateDXGIFactory2(0, IID_PPV_ARGS(&factory));
        AdapterReader reader(factory);
        reader.ReadAdapters();
        return Device::Create(AdapterReader::ChooseAdapter(reader.GetAdapters()));
    }();
    return device;
}

// Dynamic constants of a frame: n 256-byte-aligned allocations, then Reset.
void BM_UploadBufferFrame(benchmark::State& state)
{
    const auto allocations = static_cast<size_t>(state.range(0));
    UploadBuffer upload(BenchDevice()->GetD3D12Device().Get());
    for (auto _ : state) {
        for (size_t i = 0; i < allocations; ++i)
            benchmark::DoNotOptimize(upload.Allocate(192, 256));
        upload.Reset();
    }
    state.SetItemsProcessed(state.iterations() * allocations);
}
BENCHMARK(BM_UploadBufferFrame)->Arg(100)->Arg(10000);

// Take a list, submit it empty, wait until it is recycled: the fixed cost of
// one submission on the queue's worker thread.
void BM_SubmitAndRecycle(benchmark::State& state)
{
    auto& queue = BenchDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    for (auto _ : state) {
        queue.ExecuteCommandList(queue.GetCommandList());
        queue.Flush();
    }
}
BENCHMARK(BM_SubmitAndRecycle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The device goes before the runtime's own statics.
    BenchDevice().reset();
    return 0;
}
