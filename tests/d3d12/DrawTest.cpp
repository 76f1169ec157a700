// Two draws through the framework's command list into an offscreen target,
// read back and checked pixel by pixel: a root CBV from upload memory, root
// constants, and a structured-buffer palette staged into a descriptor table.

#include "FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"

#include <d3dx12.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Width and height of the target in pixels. The viewport, the scissor rectangle and the probe
// positions at the end all depend on it.
constexpr uint32_t Size = 32;

// Reads in binary mode so that no byte is translated. A missing file is reported but doesn't end
// the test here; it gives an empty vector, and the pipeline creation that uses it is asserted
// later.
std::vector<char> LoadShader(const std::string& name)
{
    std::ifstream file(std::string(FRAMEWORK_TEST_SHADER_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// Puts red in the lowest byte, which matches the memory order of R8G8B8A8 read as a little-endian
// integer: Rgba(255, 0, 0, 255) is 0xFF0000FF. The casts come before the shifts so that alpha
// isn't shifted into the sign bit of an int.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

using DrawTest = FrameworkTest;

TEST_F(DrawTest, RectanglesTakeTheirColourFromTheStagedPalette)
{
    ID3D12Device5* device = D3D12Device();

    // Root signature: b0 root CBV (vertex), b1 one root constant (pixel), t0 table (pixel).
    CD3DX12_DESCRIPTOR_RANGE1 paletteRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    CD3DX12_ROOT_PARAMETER1 parameters[3];
    parameters[0].InitAsConstantBufferView(0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE, D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[1].InitAsConstants(1, 1, 0, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[2].InitAsDescriptorTable(1, &paletteRange, D3D12_SHADER_VISIBILITY_PIXEL);
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC rootDesc;
    // No flags are passed, so input-assembler vertex layouts are not allowed. The pipeline below
    // has none, and the draws bind no vertex buffer.
    rootDesc.Init_1_1(3, parameters);
    ComPtr<ID3DBlob> blob, errors;
    ASSERT_EQ(D3D12SerializeVersionedRootSignature(&rootDesc, &blob, &errors), S_OK);
    ComPtr<ID3D12RootSignature> rootSignature;
    ASSERT_EQ(
        device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&rootSignature)),
        S_OK);
    // Tells the framework what the root signature above contains. It is written by hand and must
    // agree with it: three parameters, of which only index 2 is a table, holding one descriptor.
    // If the two drift apart, the palette is staged for the wrong slot.
    DescriptorTableLayout layout;
    layout.numParameters = 3;
    layout.descriptorTableBitMask = 1u << 2;
    layout.numDescriptorsPerTable[2] = 1;

    // The pipeline description stores only pointers into these two vectors, so they have to live
    // until the pipeline has been created.
    const auto vs = LoadShader("Rectangle_VS.cso");
    const auto ps = LoadShader("PaletteColor_PS.cso");
    D3D12_GRAPHICS_PIPELINE_STATE_DESC psoDesc{};
    psoDesc.pRootSignature = rootSignature.Get();
    psoDesc.VS = {vs.data(), vs.size()};
    psoDesc.PS = {ps.data(), ps.size()};
    psoDesc.BlendState = CD3DX12_BLEND_DESC(D3D12_DEFAULT);
    psoDesc.RasterizerState = CD3DX12_RASTERIZER_DESC(D3D12_DEFAULT);
    // Depth testing is turned off because no depth buffer is bound, and the later rectangle
    // doesn't overlap the earlier one anyway.
    psoDesc.DepthStencilState.DepthEnable = FALSE;
    // The description starts zeroed, and a sample mask of zero would throw away all the samples,
    // leaving just the clear colour.
    psoDesc.SampleMask = 0xFFFFFFFF;
    psoDesc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    psoDesc.NumRenderTargets = 1;
    // Has to match the format of the target created below.
    psoDesc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    psoDesc.SampleDesc = {1, 0};
    ComPtr<ID3D12PipelineState> pipelineState;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&psoDesc, IID_PPV_ARGS(&pipelineState)), S_OK);

    // The target, registered with the state tracker as the framework does for its textures.
    const CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
    const auto targetDesc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, Size, Size, 1, 1, 1, 0,
                                                         D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ComPtr<ID3D12Resource> target;
    ASSERT_EQ(device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &targetDesc,
                                              D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&target)),
              S_OK);
    // Makes the tracker aware of the target, which was created in COMMON. Without this it would
    // have no starting state to resolve the first transition against and would submit no barrier
    // for it.
    ResourceStateTracker::AddGlobalResourceState(target.Get());
    const DescriptorAllocation rtv = TestDevice().AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    device->CreateRenderTargetView(target.Get(), nullptr, rtv.GetDescriptorHandle());

    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    auto list = queue.GetCommandList();

    const float palette[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    ComPtr<ID3D12Resource> paletteBuffer = list->CopyBuffer(sizeof(palette), palette);
    const DescriptorAllocation srv = TestDevice().AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    // A structured buffer view has no format of its own; the element size comes from the stride,
    // here four floats or 16 bytes, with two elements filling the 32-byte palette.
    srvDesc.Format = DXGI_FORMAT_UNKNOWN;
    srvDesc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srvDesc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srvDesc.Buffer.NumElements = 2;
    srvDesc.Buffer.StructureByteStride = sizeof(palette[0]);
    device->CreateShaderResourceView(paletteBuffer.Get(), &srvDesc, srv.GetDescriptorHandle());

    // Blue is in neither palette entry, so a pixel that no rectangle covers can be told from one
    // that was drawn.
    const float clearColor[4] = {0, 0, 1, 1};
    // The clear below is recorded straight on the D3D12 list, so the transition has to be recorded
    // before it.
    list->TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                            true);
    auto d3d12List = list->GetD3D12CommandList();
    const D3D12_CPU_DESCRIPTOR_HANDLE rtvHandle = rtv.GetDescriptorHandle();
    d3d12List->ClearRenderTargetView(rtvHandle, clearColor, 0, nullptr);
    d3d12List->OMSetRenderTargets(1, &rtvHandle, FALSE, nullptr);
    list->SetViewport(CD3DX12_VIEWPORT(0.0f, 0.0f, float(Size), float(Size)));
    list->SetScissorRect(CD3DX12_RECT(0, 0, LONG(Size), LONG(Size)));
    list->SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->SetPipelineState(pipelineState);
    list->SetGraphicsRootSignature(rootSignature, layout);
    // Root index 2 is the table in the layout above, and offset 0 is its only slot. The layout
    // must already be set, because staging is checked against it.
    list->SetShaderResourceView(2, 0, paletteBuffer, srv.GetDescriptorHandle(),
                                D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

    // Edges in clip space, where y points up and the visible range is -1 to 1. The four floats are
    // the contents of the root constant buffer at index 0.
    struct Rectangle {
        float left, top, right, bottom;
    };
    // Left half red, then the top-right quarter green; the table is staged once.
    const Rectangle leftHalf{-1, 1, 0, -1}, topRight{0, 1, 1, 0};
    // Indices into the palette, passed to the pixel shader as the single root constant at index 1.
    const uint32_t red = 0, green = 1;
    list->SetGraphicsDynamicConstantBuffer(0, leftHalf);
    list->SetGraphics32BitConstants(1, 1, &red);
    // Six vertices make two triangles in a triangle list, which cover one rectangle.
    list->Draw(6);
    // Just the rectangle and the colour index change. The draws run on the GPU only after
    // submission, so the first rectangle's data must still be intact then and the second can't
    // take its place in memory.
    list->SetGraphicsDynamicConstantBuffer(0, topRight);
    list->SetGraphics32BitConstants(1, 1, &green);
    list->Draw(6);

    // Read the target back.
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 readbackSize = 0;
    // Rows in a readback buffer are padded to a multiple of 256 bytes. A row of 32 pixels has 128
    // bytes of data but takes up 256, so the footprint gives the real row pitch and the buffer
    // size.
    device->GetCopyableFootprints(&targetDesc, 0, 1, 0, &footprint, nullptr, nullptr, &readbackSize);
    ComPtr<ID3D12Resource> readback = CreateBuffer(readbackSize, D3D12_HEAP_TYPE_READBACK);
    list->TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                            true);
    // A buffer is addressed through a footprint and a texture through a subresource index, hence
    // the two forms of copy location.
    const CD3DX12_TEXTURE_COPY_LOCATION destination(readback.Get(), footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(target.Get(), 0);
    d3d12List->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    // The copy went straight to the D3D12 list, past the framework's own calls, so both resources
    // are handed to the command list here.
    list->TrackResource(target);
    list->TrackResource(readback);
    // Waits for the fence value of this very submission, so the copy is finished before the buffer
    // is mapped.
    queue.WaitForFenceValue(queue.ExecuteCommandList(list));

    void* mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    auto pixel = [&](uint32_t x, uint32_t y) {
        uint32_t value;
        // Goes by the padded row pitch, not by the width: pixel (12, 28) lies at 256 * 28 + 12 * 4
        // = 7216.
        std::memcpy(&value, static_cast<uint8_t*>(mapped) + footprint.Footprint.RowPitch * y + x * 4, 4);
        return value;
    };
    struct Probe {
        uint32_t x, y, expected;
        const char* what;
    };
    // The edges fall at pixel 16 both ways, so the probes stay a few pixels away from them. Those
    // at y = 28 and y = 20 would show a rectangle drawn upside down or too tall.
    const Probe probes[] = {
        {4, 4, Rgba(255, 0, 0, 255), "left half, top"},
        {12, 28, Rgba(255, 0, 0, 255), "left half, bottom"},
        {20, 4, Rgba(0, 255, 0, 255), "top-right quarter"},
        {28, 12, Rgba(0, 255, 0, 255), "top-right quarter, near its bottom edge"},
        {20, 20, Rgba(0, 0, 255, 255), "bottom-right quarter keeps the clear colour"},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(pixel(probe.x, probe.y), probe.expected) << probe.what << " at " << probe.x << "," << probe.y;
    readback->Unmap(0, nullptr);
}

} // namespace
