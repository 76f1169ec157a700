// Compute through aliased placed resources, the copy queue with a cross-queue
// wait, fences with events, and texture footprints including BC formats.

#include "D3D12TestFixture.h"

#include <cstring>
#include <numeric>

namespace {

// Builds a single-sample 2D texture description with one array slice and default alignment (0). A
// mips value of 0 is passed on as it is and means the full chain down to 1x1: the 16x16 BC1 case
// below gets mips of 16, 8, 4, 2 and 1 that way. The initialiser is positional, so the order of
// the values has to follow the struct.
D3D12_RESOURCE_DESC TextureDesc(DXGI_FORMAT format, uint32_t width, uint32_t height, uint16_t mips,
                                D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE)
{
    return {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0,    width, height, 1, mips, format, {1, 0},
            D3D12_TEXTURE_LAYOUT_UNKNOWN,       flags};
}

using ComputeAndCopyTest = D3D12Test;

// As mip generation does: an sRGB texture and its UNORM twin placed at the same
// heap offset; a compute shader writes mips 1-4 through UAVs of the UNORM one,
// and the sRGB one reads back the same bytes.
TEST_F(ComputeAndCopyTest, ComputeWritesFourMipsThroughUnormAliasOfSrgbTexture)
{
    // The descriptions differ only in the format. Both formats store four bytes per texel in the
    // same channel order, which is what lets one texture read what the other wrote.
    const D3D12_RESOURCE_DESC descs[] = {
        TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 16, 16, 5, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS),
        TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 5, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)};
    // For two descriptions the runtime returns the room both would take one after the other, so
    // the heap holds more than the aliased pair needs. The check asks for more than mip 0 alone
    // takes, 16 x 16 x 4 = 1024 bytes.
    D3D12_RESOURCE_ALLOCATION_INFO info = device->GetResourceAllocationInfo(0, 2, descs);
    ASSERT_GT(info.SizeInBytes, 16u * 16u * 4u);
    // The heap flag admits only textures that are neither render targets nor depth buffers, so
    // adding one of those flags to the descriptions would make the placement fail.
    D3D12_HEAP_DESC heapDesc{
        info.SizeInBytes,
        {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1},
        info.Alignment,
        D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES};
    ComPtr<ID3D12Heap> heap;
    ASSERT_EQ(device->CreateHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    ComPtr<ID3D12Resource> srgb, unorm;
    ASSERT_EQ(device->CreatePlacedResource(heap.Get(), 0, &descs[0], D3D12_RESOURCE_STATE_COMMON, nullptr,
                                           IID_PPV_ARGS(&srgb)),
              S_OK);
    ASSERT_EQ(device->CreatePlacedResource(heap.Get(), 0, &descs[1], D3D12_RESOURCE_STATE_COMMON, nullptr,
                                           IID_PPV_ARGS(&unorm)),
              S_OK);

    // Parameter 0 holds four root constants at b0, parameter 1 a table of four UAVs from u0, one
    // for each mip to be written.
    D3D12_ROOT_PARAMETER1 params[2]{};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[0].Constants = {0, 0, 4};
    D3D12_DESCRIPTOR_RANGE1 range{
        D3D12_DESCRIPTOR_RANGE_TYPE_UAV,     4, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_DESCRIPTORS_VOLATILE,
        D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable = {1, &range};
    ComPtr<ID3D12RootSignature> signature =
        CreateRootSignature({2, params, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE});
    auto cs = LoadShader("WriteMips_CS.cso");
    // The description points into cs, so that vector has to stay alive until the pipeline has been
    // created.
    D3D12_COMPUTE_PIPELINE_STATE_DESC psoDesc{
        signature.Get(), {cs.data(), cs.size()}, 0, {}, D3D12_PIPELINE_STATE_FLAG_NONE};
    ComPtr<ID3D12PipelineState> pso;
    ASSERT_EQ(device->CreateComputePipelineState(&psoDesc, IID_PPV_ARGS(&pso)), S_OK);

    D3D12_DESCRIPTOR_HEAP_DESC uavHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                                           D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> uavHeap;
    ASSERT_EQ(device->CreateDescriptorHeap(&uavHeapDesc, IID_PPV_ARGS(&uavHeap)), S_OK);
    const UINT increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Slot mip - 1 views that mip, so u0 to u3 are mips 1 to 4. The handle advances by the
    // increment the device reports, because descriptor sizes differ between devices.
    for (UINT mip = 1; mip <= 4; ++mip) {
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        uav.Texture2D.MipSlice = mip;
        D3D12_CPU_DESCRIPTOR_HANDLE handle = uavHeap->GetCPUDescriptorHandleForHeapStart();
        handle.ptr += (mip - 1) * increment;
        device->CreateUnorderedAccessView(unorm.Get(), nullptr, &uav, handle);
    }

    // Declares that the shared memory is used through the UNORM texture from here on. D3D12 does
    // not work out by itself that two placed resources overlap, so this ordering has to be spelled
    // out.
    D3D12_RESOURCE_BARRIER aliasing{};
    aliasing.Type = D3D12_RESOURCE_BARRIER_TYPE_ALIASING;
    aliasing.Aliasing = {srgb.Get(), unorm.Get()};
    list->ResourceBarrier(1, &aliasing);
    list->SetPipelineState(pso.Get());
    // Setting a root signature discards earlier root arguments, so the constant and the table come
    // after it. The descriptor heap is bound before the table that points into it.
    list->SetComputeRootSignature(signature.Get());
    ID3D12DescriptorHeap* heaps[] = {uavHeap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    const UINT step = 40;
    // Writes only the first of the four constants. The checks below expect it multiplied by the
    // mip: red is 40, 80, 120 and 160, which all fit in a byte.
    list->SetComputeRoot32BitConstants(0, 1, &step, 0);
    list->SetComputeRootDescriptorTable(1, uavHeap->GetGPUDescriptorHandleForHeapStart());
    list->Dispatch(1, 1, 1);
    // Hands the memory back to the sRGB texture before ReadBack copies from it. Both barriers and
    // the dispatch run in one submission; each ReadBack below then records and runs its own.
    D3D12_RESOURCE_BARRIER back{};
    back.Type = D3D12_RESOURCE_BARRIER_TYPE_ALIASING;
    back.Aliasing = {unorm.Get(), srgb.Get()};
    list->ResourceBarrier(1, &back);
    ExecuteAndWait();

    for (uint32_t mip = 1; mip <= 4; ++mip) {
        // The sizes are 8, 4, 2 and 1, so mip 1 must come back as 8 x 8 x 4 = 256 bytes. The
        // readback is a plain copy without colour conversion, so values written as UNORM have to
        // return unchanged from the sRGB texture.
        const uint32_t size = 16 >> mip;
        std::vector<uint8_t> texels = ReadBack(srgb.Get(), mip);
        ASSERT_EQ(texels.size(), size * size * 4u);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                // Rows carry no padding here: in mip 1, x = 2 and y = 3 is texel 26, at byte 104.
                // Green and blue hold the coordinates, so a shifted or swapped row is noticed.
                const uint8_t* t = texels.data() + (y * size + x) * 4;
                ASSERT_EQ(t[0], mip * step) << "mip " << mip << " at " << x << "," << y;
                ASSERT_EQ(t[1], x);
                ASSERT_EQ(t[2], y);
                ASSERT_EQ(t[3], 255);
            }
    }
}

// Vertex data uploaded on the copy queue; the direct queue waits for the copy
// fence on the GPU, draws with it, and the CPU waits through an event.
TEST_F(ComputeAndCopyTest, CopyQueueUploadCrossQueueWaitThenDraw)
{
    // Queue, allocator and list have to be of the same type. The copy gets a fence of its own,
    // because the values of the fixture's fence are counted by WaitForQueue.
    D3D12_COMMAND_QUEUE_DESC copyDesc{D3D12_COMMAND_LIST_TYPE_COPY, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    ComPtr<ID3D12CommandQueue> copyQueue;
    ComPtr<ID3D12CommandAllocator> copyAllocator;
    ComPtr<ID3D12GraphicsCommandList> copyList;
    ComPtr<ID3D12Fence> copyFence;
    ASSERT_EQ(device->CreateCommandQueue(&copyDesc, IID_PPV_ARGS(&copyQueue)), S_OK);
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_COPY, IID_PPV_ARGS(&copyAllocator)), S_OK);
    ASSERT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_COPY, copyAllocator.Get(), nullptr,
                                        IID_PPV_ARGS(&copyList)),
              S_OK);
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&copyFence)), S_OK);

    // The upper-left half of the target (a triangle along the diagonal).
    const float vertices[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
    // The upload buffer has to live until the copy queue is done with it, which the wait at the
    // end of the test ensures. The vertex buffer needs no barriers: buffers are promoted from the
    // common state on first use and fall back to it after the submission.
    ComPtr<ID3D12Resource> upload = CreateUploadBuffer(vertices, sizeof(vertices));
    ComPtr<ID3D12Resource> vertexBuffer = CreateBuffer(sizeof(vertices), D3D12_HEAP_TYPE_DEFAULT);
    copyList->CopyBufferRegion(vertexBuffer.Get(), 0, upload.Get(), 0, sizeof(vertices));
    ASSERT_EQ(copyList->Close(), S_OK);
    ID3D12CommandList* copyLists[] = {copyList.Get()};
    copyQueue->ExecuteCommandLists(1, copyLists);
    // The signal is queued behind the copy, and the wait is queued on the direct queue ahead of
    // the draw. Neither blocks the CPU. Were the wait issued after ExecuteAndWait, the draw could
    // read the vertices before they have arrived.
    ASSERT_EQ(copyQueue->Signal(copyFence.Get(), 1), S_OK);
    ASSERT_EQ(queue->Wait(copyFence.Get(), 1), S_OK);

    ComPtr<ID3D12Resource> target =
        CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, 32, 32, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    D3D12_DESCRIPTOR_HEAP_DESC rtvHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ComPtr<ID3D12DescriptorHeap> rtvHeap;
    ASSERT_EQ(device->CreateDescriptorHeap(&rtvHeapDesc, IID_PPV_ARGS(&rtvHeap)), S_OK);
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(target.Get(), nullptr, rtv);

    D3D12_ROOT_PARAMETER1 param{};
    param.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    param.Constants = {0, 0, 4};
    param.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    ComPtr<ID3D12RootSignature> signature =
        CreateRootSignature({1, &param, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT});
    auto vs = LoadShader("Position_VS.cso");
    auto ps = LoadShader("Solid_PS.cso");
    D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    // Zero-initialised, so blending and depth testing are off. The write mask and the sample mask
    // are set explicitly because zero in either would discard all output.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC psoDesc{};
    psoDesc.pRootSignature = signature.Get();
    psoDesc.VS = {vs.data(), vs.size()};
    psoDesc.PS = {ps.data(), ps.size()};
    psoDesc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    psoDesc.SampleMask = 0xFFFFFFFF;
    // The single TRUE enables depth clipping. Culling is off, so the winding of the triangle does
    // not matter.
    psoDesc.RasterizerState = {D3D12_FILL_MODE_SOLID,
                               D3D12_CULL_MODE_NONE,
                               FALSE,
                               0,
                               0,
                               0,
                               TRUE,
                               FALSE,
                               FALSE,
                               0,
                               D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF};
    psoDesc.InputLayout = {layout, 1};
    psoDesc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    psoDesc.NumRenderTargets = 1;
    psoDesc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    psoDesc.SampleDesc = {1, 0};
    ComPtr<ID3D12PipelineState> pso;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&psoDesc, IID_PPV_ARGS(&pso)), S_OK);

    const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
    list->ClearRenderTargetView(rtv, black, 0, nullptr);
    list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    D3D12_VIEWPORT viewport{0, 0, 32, 32, 0, 1};
    D3D12_RECT scissor{0, 0, 32, 32};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->SetPipelineState(pso.Get());
    list->SetGraphicsRootSignature(signature.Get());
    list->SetGraphicsRoot32BitConstants(0, 4, red, 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // The stride of 12 is the three floats of the only input element; 36 bytes make three
    // vertices.
    D3D12_VERTEX_BUFFER_VIEW vbv{vertexBuffer->GetGPUVirtualAddress(), sizeof(vertices), 12};
    list->IASetVertexBuffers(0, 1, &vbv);
    list->DrawInstanced(3, 1, 0, 0);
    ExecuteAndWait();
    // The direct queue cannot pass its wait before the copy fence reaches 1, so the value has to
    // be there once the draw is finished.
    EXPECT_EQ(copyFence->GetCompletedValue(), 1u);

    std::vector<uint8_t> pixels = ReadBack(target.Get());
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The long edge runs between the top right and bottom left corners, along x + y = 32.
            // Pixel centres add 0.5 to each coordinate, so pixels with x + y = 31, such as (31,
            // 0), have their centre exactly on it and their coverage hangs on the fill rule.
            if (x + y == 31)
                continue; // on the diagonal edge
            const uint8_t* p = pixels.data() + (y * 32 + x) * 4;
            ASSERT_EQ(p[0], x + y < 31 ? 255 : 0) << "at " << x << "," << y;
            ASSERT_EQ(p[1], 0);
        }
    // Drains the copy queue before its allocator, list and buffers are released at the end of the
    // scope; TearDown waits for the direct queue alone.
    WaitForQueue(copyQueue.Get());
}

// SetEventOnCompletion: at once for a reached value, later for a CPU signal.
TEST_F(ComputeAndCopyTest, FenceEventFollowsCpuSignal)
{
    ComPtr<ID3D12Fence> cpuFence;
    // The fence starts at 3, so 2 counts as reached and the event is set at once; the zero timeout
    // merely polls. The event resets itself on a successful wait and is clear again for the next
    // registration.
    ASSERT_EQ(device->CreateFence(3, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&cpuFence)), S_OK);
    EXPECT_EQ(cpuFence->GetCompletedValue(), 3u);
    ASSERT_EQ(cpuFence->SetEventOnCompletion(2, event), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_EQ(cpuFence->SetEventOnCompletion(7, event), S_OK);
    // The fence is still at 3, so the timeout is the expected result and costs 50 ms in each run.
    // The 5000 ms further down is an upper limit, as that wait ends when the event is set.
    EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
    ASSERT_EQ(cpuFence->Signal(7), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(cpuFence->GetCompletedValue(), 7u);
    // A pending event on a fence that is released must not outlive it.
    ASSERT_EQ(cpuFence->SetEventOnCompletion(100, event), S_OK);
    // TearDown waits on the same event for the queue's fence, so a late set from this fence could
    // end that wait too early.
    cpuFence.Reset();
}

// Events pending on two fences at once: whichever fence the watcher happens to wait on,
// the other's signal still sets its event, and only its own.
TEST_F(ComputeAndCopyTest, FenceEventsOfTwoFencesFollowTheirOwnSignals)
{
    ComPtr<ID3D12Fence> first, second;
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&first)), S_OK);
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&second)), S_OK);
    // Auto-reset and initially clear, like the fixture's event. It is a plain handle and has to be
    // closed by hand.
    HANDLE secondEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(secondEvent, nullptr);
    ASSERT_EQ(first->SetEventOnCompletion(1, event), S_OK);
    ASSERT_EQ(second->SetEventOnCompletion(5, secondEvent), S_OK);

    // Signals in the opposite order to the registrations, so the later fence has to be served
    // while the earlier one is still pending.
    ASSERT_EQ(second->Signal(5), S_OK);
    EXPECT_EQ(WaitForSingleObject(secondEvent, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
    ASSERT_EQ(first->Signal(1), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    CloseHandle(secondEvent);
}

// One subresource and what GetCopyableFootprints must report for it. Width and height are in
// texels, rounded up to whole blocks for BC formats; rows counts rows of blocks; rowSize is the
// used bytes of a row and rowPitch its padded distance to the next.
struct FootprintCase {
    const char* name;
    D3D12_RESOURCE_DESC desc;
    UINT subresource;
    UINT64 offset;
    UINT width, height, rowPitch, rows;
    UINT64 rowSize;
};

// D3D12 footprint rules: rows padded to 256 bytes, subresources placed at
// 512-byte boundaries, BC formats counted in 4x4 block rows.
TEST_F(ComputeAndCopyTest, CopyableFootprintsFollowTheD3D12Layout)
{
    const D3D12_RESOURCE_DESC rgba = TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 100, 10, 1);
    const D3D12_RESOURCE_DESC bc1 = TextureDesc(DXGI_FORMAT_BC1_UNORM, 16, 16, 0);
    const D3D12_RESOURCE_DESC buffer{
        D3D12_RESOURCE_DIMENSION_BUFFER, 0, 1000, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0}, D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
        D3D12_RESOURCE_FLAG_NONE};
    // 100 texels of 4 bytes are 400, padded to 512. BC1 takes 8 bytes per block, so 16 texels are
    // 4 blocks or 32 bytes, padded to 256. Mip 0 ends at 3 x 256 + 32 = 800, which puts mip 1 at
    // 1024; that one ends at 1024 + 256 + 16 = 1296, which puts mip 2 at 1536.
    const FootprintCase cases[] = {
        {"rgba 100x10", rgba, 0, 0, 100, 10, 512, 10, 400},
        {"bc1 mip0", bc1, 0, 0, 16, 16, 256, 4, 32},
        {"bc1 mip1", bc1, 1, 1024, 8, 8, 256, 2, 16},
        {"bc1 mip2", bc1, 2, 1536, 4, 4, 256, 1, 8},
        {"bc1 mip3 (2x2 in one block)", bc1, 3, 2048, 4, 4, 256, 1, 8},
        {"bc1 mip4", bc1, 4, 2560, 4, 4, 256, 1, 8},
        {"buffer", buffer, 0, 0, 1000, 1, 1024, 1, 1000},
    };
    for (const FootprintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight entries are enough for the longest request here, the five mips of the BC1 chain.
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT all[8]{};
        UINT rows[8]{};
        UINT64 rowSizes[8]{}, total = 0;
        // Asks for all subresources from 0 up to the tested one, because offsets accumulate over
        // the requested range; asked for alone, it would be placed at offset 0.
        device->GetCopyableFootprints(&c.desc, 0, c.subresource + 1, 0, all, rows, rowSizes, &total);
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& f = all[c.subresource];
        EXPECT_EQ(f.Offset, c.offset);
        EXPECT_EQ(f.Footprint.Width, c.width);
        EXPECT_EQ(f.Footprint.Height, c.height);
        EXPECT_EQ(f.Footprint.RowPitch, c.rowPitch);
        EXPECT_EQ(rows[c.subresource], c.rows);
        EXPECT_EQ(rowSizes[c.subresource], c.rowSize);
        // The last row counts without its padding: the 100x10 texture gives 9 x 512 + 400 = 5008,
        // not 5120.
        EXPECT_EQ(total, c.offset + UINT64(c.rowPitch) * (c.rows - 1) + c.rowSize);
    }
    // MipLevels 0 means the full chain, and the resource reports it.
    ComPtr<ID3D12Resource> texture = CreateTexture2D(DXGI_FORMAT_BC1_UNORM, 16, 16, 0);
    EXPECT_EQ(texture->GetDesc().MipLevels, 5);
}

// Every mip of a BC1 texture (down to the 1x1 tail) survives upload and
// readback through footprints.
TEST_F(ComputeAndCopyTest, BlockCompressedMipsRoundTripThroughFootprints)
{
    ComPtr<ID3D12Resource> texture = CreateTexture2D(DXGI_FORMAT_BC1_UNORM_SRGB, 8, 8, 0);
    ASSERT_EQ(texture->GetDesc().MipLevels, 4);
    const size_t sizes[] = {32, 8, 8, 8}; // 2x2 blocks, then one block each
    std::vector<std::vector<uint8_t>> mips;
    for (UINT mip = 0; mip < 4; ++mip) {
        std::vector<uint8_t> blocks(sizes[mip]);
        // The mips start at 0, 50, 100 and 150, and their ranges (0 to 31, 50 to 57 and so on) do
        // not overlap, so data landing in the wrong mip is noticed.
        std::iota(blocks.begin(), blocks.end(), static_cast<uint8_t>(mip * 50));
        // UploadTexture copies the data and returns after the GPU wait, so the blocks can be moved
        // away afterwards.
        UploadTexture(texture.Get(), mip, blocks.data());
        mips.push_back(std::move(blocks));
    }
    // A separate loop, so that an upload that damages an earlier mip is caught as well.
    for (UINT mip = 0; mip < 4; ++mip)
        EXPECT_EQ(ReadBack(texture.Get(), mip), mips[mip]) << "mip " << mip;
}

// Format support as the engine's resource code reads it, for every kind of
// format it creates, including UNKNOWN (buffers).
TEST_F(ComputeAndCopyTest, FormatSupportReportsWhatTheFormatsCanDo)
{
    // A format has to report all bits of required1 and required2 and no bit of forbidden1. Bits
    // named in none of the three are not checked.
    struct Case {
        DXGI_FORMAT format;
        UINT required1, forbidden1, required2;
    } cases[] = {
        {DXGI_FORMAT_UNKNOWN, D3D12_FORMAT_SUPPORT1_BUFFER, D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM,
         D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE |
             D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW,
         D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL,
         D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD | D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE,
         D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW, 0},
        {DXGI_FORMAT_D32_FLOAT, D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL, D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE, 0},
        {DXGI_FORMAT_R32_FLOAT, D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE | D3D12_FORMAT_SUPPORT1_RENDER_TARGET,
         D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL, 0},
        {DXGI_FORMAT_BC7_UNORM_SRGB, D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE, D3D12_FORMAT_SUPPORT1_RENDER_TARGET, 0},
    };
    for (const Case& c : cases) {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT data{c.format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
        // The structure is input and output: the call reads the format and fills in both support
        // masks.
        ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &data, sizeof(data)), S_OK) << c.format;
        // Comparing with the mask itself demands all of its bits, where a non-zero test would
        // accept a single one. A mask of 0 passes whatever is reported.
        EXPECT_EQ(data.Support1 & c.required1, c.required1) << "format " << c.format;
        EXPECT_EQ(data.Support1 & c.forbidden1, 0u) << "format " << c.format;
        EXPECT_EQ(data.Support2 & c.required2, c.required2) << "format " << c.format;
    }
    // On input the field names the highest version the caller knows, and the runtime may lower it.
    // The fixture's CreateRootSignature serialises version 1.1, so the tests depend on getting it
    // back.
    D3D12_FEATURE_DATA_ROOT_SIGNATURE version{D3D_ROOT_SIGNATURE_VERSION_1_1};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_ROOT_SIGNATURE, &version, sizeof(version)), S_OK);
    EXPECT_EQ(version.HighestVersion, D3D_ROOT_SIGNATURE_VERSION_1_1);
}

} // namespace
