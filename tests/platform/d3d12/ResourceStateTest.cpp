// The debug layer's check of the state in which a shader stage reads a buffer: the vertex
// stage reads a structured buffer through a descriptor table, as the instanced effects read
// their instance records, and the layer reports a state that lacks NON_PIXEL_SHADER_RESOURCE.

#include "D3D12TestFixture.h"

#include <algorithm>

namespace {

// Draws one triangle whose corners the vertex shader reads from a structured buffer, and checks
// whether the debug layer objects to the state the buffer is in. SetUp fills the buffer and builds
// the views, root signature and pipeline that the draws share. A test moves the buffer with
// Transition, records the draw, submits it and then asks ReportedMissingVertexRead. That call also
// empties the message queue, which it must do after an expected error, because the base fixture's
// TearDown fails on errors still queued.
class ResourceStateTest : public D3D12Test {
protected:
    void SetUp() override
    {
        // Comes first because everything below uses the device and the open command list it sets
        // up.
        D3D12Test::SetUp();
        // The upper-left half of the target.
        const float corners[] = {-1, 1, 0.5f, 1, 1, 1, 0.5f, 1, -1, -1, 0.5f, 1};
        // The copy runs on the GPU later than it is recorded, so this buffer has to live until
        // ExecuteAndWait returns.
        ComPtr<ID3D12Resource> upload = CreateUploadBuffer(corners, sizeof(corners));
        buffer = CreateBuffer(sizeof(corners), D3D12_HEAP_TYPE_DEFAULT);
        // No barrier is recorded: a buffer in the common state is promoted to a copy destination
        // by the copy itself.
        list->CopyBufferRegion(buffer.Get(), 0, upload.Get(), 0, sizeof(corners));
        ExecuteAndWait(); // the buffer decays to the common state again

        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                            D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&views)), S_OK);
        // The format stays at zero, DXGI_FORMAT_UNKNOWN, as a structured buffer view requires.
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // Three elements of 16 bytes from element 0, which is 48 bytes and the whole of `corners`:
        // 12 floats, four to a corner.
        view.Buffer = {0, 3, 16, D3D12_BUFFER_SRV_FLAG_NONE};
        // A view records no resource state, so this one descriptor serves each state the tests
        // try.
        device->CreateShaderResourceView(buffer.Get(), &view, views->GetCPUDescriptorHandleForHeapStart());

        target = CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        D3D12_DESCRIPTOR_HEAP_DESC rtvHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&rtvHeapDesc, IID_PPV_ARGS(&rtvHeap)), S_OK);
        device->CreateRenderTargetView(target.Get(), nullptr, rtvHeap->GetCPUDescriptorHandleForHeapStart());

        const D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV,  1, 0, 0,
                                            D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0};
        // The table points at `range`, so that local has to stay alive until the root signature
        // has been created.
        D3D12_ROOT_PARAMETER1 parameters[2]{};
        parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameters[0].DescriptorTable = {1, &range};
        // Only the vertex stage sees the buffer, so it is the non-pixel read state that the draw
        // needs.
        parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        // Register 0, space 0, four 32-bit values: the colour that RecordDraw passes to the pixel
        // shader.
        parameters[1].Constants = {0, 0, 4};
        parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        // The flag that allows an input layout is left out, as no vertex buffer is used.
        signature = CreateRootSignature({2, parameters, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE});

        const std::vector<char> vs = LoadShader("BufferCorners_VS.cso");
        const std::vector<char> ps = LoadShader("Solid_PS.cso");
        // The zeroed description leaves depth, stencil and blending off. The fields set below are
        // those where zero would be invalid or would draw nothing; a zero write mask or sample
        // mask, for example, discards every pixel.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = signature.Get();
        desc.VS = {vs.data(), vs.size()};
        desc.PS = {ps.data(), ps.size()};
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        desc.SampleMask = 0xFFFFFFFF;
        desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        // Without culling, the winding of the three corners does not matter.
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline)), S_OK);
    }

    // Records the triangle's draw into `into`, the corners read by the vertex stage.
    void RecordDraw(ID3D12GraphicsCommandList* into)
    {
        const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        // Clearing on each draw keeps an earlier case's triangle from passing for this one's.
        into->ClearRenderTargetView(rtv, black, 0, nullptr);
        into->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        const D3D12_VIEWPORT viewport{0, 0, 16, 16, 0, 1};
        const D3D12_RECT scissor{0, 0, 16, 16};
        into->RSSetViewports(1, &viewport);
        into->RSSetScissorRects(1, &scissor);
        into->SetPipelineState(pipeline.Get());
        into->SetGraphicsRootSignature(signature.Get());
        ID3D12DescriptorHeap* heaps[] = {views.Get()};
        // The heap has to be set before the table below, whose GPU handle points into it.
        into->SetDescriptorHeaps(1, heaps);
        into->SetGraphicsRootDescriptorTable(0, views->GetGPUDescriptorHandleForHeapStart());
        into->SetGraphicsRoot32BitConstants(1, 4, red, 0);
        into->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // Three vertices with no vertex buffer bound. The error looked for in
        // ReportedMissingVertexRead names this call.
        into->DrawInstanced(3, 1, 0, 0);
    }

    // Moves the corner buffer only. `before` has to be the state the buffer is in when the list
    // runs, or the debug layer reports the barrier itself.
    void Transition(ID3D12GraphicsCommandList* into, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
    {
        const D3D12_RESOURCE_BARRIER barrier = TransitionBarrier(buffer.Get(), before, after);
        into->ResourceBarrier(1, &barrier);
    }

    // Whether the errors so far name the missing state of the vertex stage; forgets them.
    bool ReportedMissingVertexRead()
    {
        // The texts are copied out first, since clearing the queue discards them.
        const std::vector<std::string> errors = Messages(D3D12_MESSAGE_SEVERITY_ERROR);
        ClearMessages();
        return std::any_of(errors.begin(), errors.end(), [](const std::string& text) {
            return text.find("DrawInstanced") != std::string::npos &&
                   text.find("lacks NON_PIXEL_SHADER_RESOURCE") != std::string::npos;
        });
    }

    ComPtr<ID3D12Resource> buffer;
    ComPtr<ID3D12Resource> target;
    ComPtr<ID3D12DescriptorHeap> views;
    ComPtr<ID3D12DescriptorHeap> rtvHeap;
    ComPtr<ID3D12RootSignature> signature;
    ComPtr<ID3D12PipelineState> pipeline;
};

TEST_F(ResourceStateTest, TheVertexStageReadsABufferOnlyInAStateThatNamesIt)
{
    const D3D12_RESOURCE_STATES pixelOnly = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    const D3D12_RESOURCE_STATES bothStages = static_cast<D3D12_RESOURCE_STATES>(
        D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // `state` is not used where `transition` is false. In that row the buffer stays in the common
    // state, and the vertex stage's read promotes it to a state that allows the read.
    const struct {
        const char* what;
        bool transition;
        D3D12_RESOURCE_STATES state;
        bool reported;
    } cases[] = {
        {"from the common state, promoted by the read", false, D3D12_RESOURCE_STATE_COMMON, false},
        {"moved to the pixel stage's state", true, pixelOnly, true},
        {"moved to both stages' states", true, bothStages, false},
        {"moved to the vertex stage's state", true, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.transition)
            Transition(list.Get(), D3D12_RESOURCE_STATE_COMMON, c.state);
        RecordDraw(list.Get());
        // Puts the buffer back in the same list, so that the next case's barrier can again start
        // from the common state.
        if (c.transition)
            Transition(list.Get(), c.state, D3D12_RESOURCE_STATE_COMMON);
        ExecuteAndWait();
        EXPECT_EQ(ReportedMissingVertexRead(), c.reported);
    }
    // The triangle was drawn from the buffer's corners: red above the diagonal.
    const std::vector<uint8_t> pixels = ReadBack(target.Get());
    // The diagonal runs from the top right to the bottom left, so pixels with x + y below 15 are
    // covered. Pixel (2, 2) starts at byte (2 * 16 + 2) * 4 = 136 and its first byte is red at
    // 255. Pixel (13, 13) lies beyond the diagonal and keeps the black of the clear.
    EXPECT_EQ(pixels[(2 * 16 + 2) * 4], 255);
    EXPECT_EQ(pixels[(13 * 16 + 13) * 4], 0);
}

TEST_F(ResourceStateTest, AStateLeftByAnEarlierListOfTheSameSubmissionCounts)
{
    // The first list only moves the buffer, as a list of pending barriers does; the second
    // reads it. Submitted together, the second list sees the state the first left.
    ComPtr<ID3D12CommandAllocator> barrierAllocator;
    // The second list needs its own allocator, because an allocator can serve only one recording
    // list at a time and the fixture's list is open on the other. A new list is created open, so
    // it can be recorded at once.
    ComPtr<ID3D12GraphicsCommandList> barriers;
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&barrierAllocator)), S_OK);
    ASSERT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, barrierAllocator.Get(), nullptr,
                                        IID_PPV_ARGS(&barriers)),
              S_OK);
    Transition(barriers.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    ASSERT_EQ(barriers->Close(), S_OK);
    RecordDraw(list.Get());
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* both[] = {barriers.Get(), list.Get()};
    // One call runs the lists in array order, and a buffer decays to the common state only when
    // the whole call has finished. The draw therefore meets the pixel-only state.
    queue->ExecuteCommandLists(2, both);
    // The allocators are reset below, which is allowed only once the GPU has finished with their
    // commands.
    WaitForQueue(queue.Get());
    EXPECT_TRUE(ReportedMissingVertexRead());

    // Executed on its own, the state decays to the common state afterwards: a later read
    // is promoted again.
    ASSERT_EQ(allocator->Reset(), S_OK);
    // ExecuteAndWait was not used above, so nothing has reopened the list yet.
    ASSERT_EQ(list->Reset(allocator.Get(), nullptr), S_OK);
    ASSERT_EQ(barrierAllocator->Reset(), S_OK);
    ASSERT_EQ(barriers->Reset(barrierAllocator.Get(), nullptr), S_OK);
    Transition(barriers.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    ASSERT_EQ(barriers->Close(), S_OK);
    ID3D12CommandList* first[] = {barriers.Get()};
    // Two submissions need no CPU wait between them, since the decay belongs to the end of each
    // ExecuteCommandLists call. ExecuteAndWait then waits on the same queue, which covers this one
    // too.
    queue->ExecuteCommandLists(1, first);
    RecordDraw(list.Get());
    ExecuteAndWait();
    EXPECT_FALSE(ReportedMissingVertexRead());
}

} // namespace
