// Draws into offscreen targets and checks the pixels read back.

#include "D3D12TestFixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Width and height of the fixture's colour and depth targets. One unit of clip space is 32 pixels,
// which the expected positions in the tests build on.
constexpr uint32_t kSize = 64;

// Packs the channels in the byte order of R8G8B8A8 memory on a little-endian machine, red lowest:
// Rgba(51, 102, 153, 255) is 0xFF996633. Each channel is widened before the shift, because
// shifting a promoted int of 255 by 24 would overflow.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Expects unpadded rows of kSize pixels, as ReadBack returns them for the main target: (1, 1) is
// pixel 65, at byte 260. A target of another width needs its own indexing. The value is copied
// because the bytes are not uint32_t objects.
uint32_t PixelAt(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y)
{
    uint32_t value;
    std::memcpy(&value, pixels.data() + (y * kSize + x) * 4, 4);
    return value;
}

// Borrows the vector's memory, so the vector has to live until the pipeline is created.
D3D12_SHADER_BYTECODE Bytecode(const std::vector<char>& code)
{
    return {code.data(), code.size()};
}

// Common starting point for the pipelines here. Everything not set stays zero: no shaders, no
// colour targets, depth testing off, blending off and clockwise triangles as front faces. Callers
// add shaders, input layout and formats. The depth function and write mask are filled in already,
// but take effect only once DepthEnable is set.
D3D12_GRAPHICS_PIPELINE_STATE_DESC DefaultPipeline(ID3D12RootSignature* signature)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = signature;
    desc.BlendState.RenderTarget[0].SrcBlend = D3D12_BLEND_ONE;
    desc.BlendState.RenderTarget[0].DestBlend = D3D12_BLEND_ZERO;
    desc.BlendState.RenderTarget[0].BlendOp = D3D12_BLEND_OP_ADD;
    desc.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_ONE;
    desc.BlendState.RenderTarget[0].DestBlendAlpha = D3D12_BLEND_ZERO;
    desc.BlendState.RenderTarget[0].BlendOpAlpha = D3D12_BLEND_OP_ADD;
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = 0xFFFFFFFF;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_LESS;
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.SampleDesc = {1, 0};
    return desc;
}

// Bound to s0, since register and space stay zero. Point filtering returns exact texel values, so
// the tests can compare colours for equality. MaxLOD has to be set because zero would pin sampling
// to the first mip. The comparison function matters only after a caller switches to a comparison
// filter.
D3D12_STATIC_SAMPLER_DESC PointClampSampler(D3D12_SHADER_VISIBILITY visibility)
{
    D3D12_STATIC_SAMPLER_DESC s{};
    s.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    s.AddressU = s.AddressV = s.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    s.MaxAnisotropy = 1;
    s.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    s.MaxLOD = D3D12_FLOAT32_MAX;
    s.ShaderVisibility = visibility;
    return s;
}

// Adds a colour and a depth target of kSize x kSize, each with a one-slot descriptor heap whose
// start handle is the view. Tests draw into them through the inherited command list and read the
// result back.
class RenderingTest : public D3D12Test {
protected:
    void SetUp() override
    {
        // The base class creates the device that everything below uses.
        D3D12Test::SetUp();
        D3D12_DESCRIPTOR_HEAP_DESC rtvHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&rtvHeapDesc, IID_PPV_ARGS(&rtvHeap)), S_OK);
        D3D12_DESCRIPTOR_HEAP_DESC dsvHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&dsvHeapDesc, IID_PPV_ARGS(&dsvHeap)), S_OK);
        target = CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        // Without a view description the view takes over the format of the texture and shows its
        // first mip.
        device->CreateRenderTargetView(target.Get(), nullptr, rtvHeap->GetCPUDescriptorHandleForHeapStart());
        depth = CreateTexture2D(DXGI_FORMAT_D32_FLOAT, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        device->CreateDepthStencilView(depth.Get(), nullptr, dsvHeap->GetCPUDescriptorHandleForHeapStart());
    }

    // Has to be called again after anything that runs the list, as the reset drops targets,
    // viewport, scissor and topology. The choice of targets must agree with the pipeline: one
    // without colour formats goes with withColor false, one with a depth format with withDepth
    // true.
    void SetTargetsAndViewport(bool withColor, bool withDepth)
    {
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        D3D12_CPU_DESCRIPTOR_HANDLE dsv = dsvHeap->GetCPUDescriptorHandleForHeapStart();
        // A depth-only pass binds zero colour targets and a null handle array.
        list->OMSetRenderTargets(withColor ? 1 : 0, withColor ? &rtv : nullptr, FALSE, withDepth ? &dsv : nullptr);
        D3D12_VIEWPORT viewport{0, 0, float(kSize), float(kSize), 0, 1};
        list->RSSetViewports(1, &viewport);
        // The engine's "whole target" scissor, clamped to the target.
        D3D12_RECT scissor{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }

    // The Textured shaders' root signature (a tint in root constants for the pixel stage, the
    // offset CBV for the vertex stage, one SRV table) with `sampler` at s0, and a pipeline
    // drawing them into the colour target, depth-tested against the depth target if asked.
    struct TexturedPipeline {
        ComPtr<ID3D12RootSignature> signature;
        ComPtr<ID3D12PipelineState> pso;
    };
    // Returns with one or both members null when a step fails, having marked the test as failed;
    // callers check both before they record anything.
    TexturedPipeline CreateTexturedPipeline(const D3D12_STATIC_SAMPLER_DESC& sampler, bool depthTest)
    {
        // The parameter order fixes the root indices the tests use: 0 for the tint, 1 for the
        // constant buffer at b1, 2 for the texture table at t0. The constant buffer is a root
        // descriptor, so it is given by GPU address and takes no slot in a descriptor heap.
        D3D12_ROOT_PARAMETER1 params[3]{};
        params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        params[0].Constants = {0, 0, 4};
        params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        params[1].Descriptor = {1, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
        params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV,     1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
                                      D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
        params[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        params[2].DescriptorTable = {1, &range};
        params[2].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        TexturedPipeline pipeline;
        pipeline.signature =
            CreateRootSignature({3, params, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT});
        // A pipeline cannot be built without the signature, so the empty pair goes back at once.
        if (!pipeline.signature)
            return pipeline;

        const auto vs = LoadShader("Textured_VS.cso");
        const auto ps = LoadShader("Textured_PS.cso");
        // Two floats of position, then two of texture coordinates placed directly behind them at
        // byte 8, which makes the vertex stride 16.
        D3D12_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        };
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = DefaultPipeline(pipeline.signature.Get());
        desc.VS = Bytecode(vs);
        desc.PS = Bytecode(ps);
        desc.InputLayout = {layout, 2};
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        // Without the depth test the depth format stays unknown, so such a pipeline is used with
        // no depth target bound.
        if (depthTest) {
            desc.DepthStencilState.DepthEnable = TRUE;
            desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
        }
        EXPECT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline.pso)), S_OK);
        return pipeline;
    }

    ComPtr<ID3D12DescriptorHeap> rtvHeap, dsvHeap;
    ComPtr<ID3D12Resource> target, depth;
};

// Clear, then two indexed draws of a 16-pixel-wide quad: a tint from root
// constants, the position offset from a root CBV (by GPU address), and the
// texture from a descriptor table (copied from a CPU heap) sampled with a
// static sampler. The second quad's table holds a copied null descriptor.
TEST_F(RenderingTest, IndexedDrawWithRootConstantsRootCbvAndDescriptorTable)
{
    // Red and green in the upper row, blue and white in the lower one, so each quarter of the quad
    // shows a different texel.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ComPtr<ID3D12Resource> texture = CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, 2, 2, 1);
    UploadTexture(texture.Get(), 0, texels);

    // The view is created in a heap that shaders cannot see, because descriptors may be copied
    // only out of such heaps. The shader-visible heap receives the copies.
    D3D12_DESCRIPTOR_HEAP_DESC cpuDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    D3D12_DESCRIPTOR_HEAP_DESC gpuDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> cpuHeap, gpuHeap;
    ASSERT_EQ(device->CreateDescriptorHeap(&cpuDesc, IID_PPV_ARGS(&cpuHeap)), S_OK);
    ASSERT_EQ(device->CreateDescriptorHeap(&gpuDesc, IID_PPV_ARGS(&gpuHeap)), S_OK);
    const UINT increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE srv = cpuHeap->GetCPUDescriptorHandleForHeapStart();
    // The last of the four slots, so the copy has to respect the source handle and cannot pass by
    // reading from the start of the heap.
    srv.ptr += 3 * increment;
    device->CreateShaderResourceView(texture.Get(), nullptr, srv);
    // Two source ranges of one descriptor each (sizes omitted), one of them the
    // null handle, into one destination range of two.
    D3D12_CPU_DESCRIPTOR_HANDLE sources[] = {{0}, srv};
    D3D12_CPU_DESCRIPTOR_HANDLE destination = gpuHeap->GetCPUDescriptorHandleForHeapStart();
    // After the copy, slot 0 of the visible heap holds the null descriptor and slot 1 the texture.
    // The two draws below choose between them by their table start.
    UINT destinationSize = 2;
    device->CopyDescriptors(1, &destination, &destinationSize, 2, sources, nullptr,
                            D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);

    const TexturedPipeline pipeline = CreateTexturedPipeline(PointClampSampler(D3D12_SHADER_VISIBILITY_PIXEL), false);
    ASSERT_TRUE(pipeline.signature && pipeline.pso);

    // A quad 16 pixels wide at the left edge; clockwise on screen, so it is a
    // front face with back-face culling.
    const float vertices[] = {-1.0f, 1.0f, 0, 0, -0.5f, 1.0f, 1, 0, -1.0f, -1.0f, 0, 1, -0.5f, -1.0f, 1, 1};
    // Two triangles sharing the edge from vertex 1 to vertex 2. Vertex 3 comes after 2 and 1,
    // which keeps the second triangle clockwise too; with the order 1, 2, 3 it would be culled.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    ComPtr<ID3D12Resource> vertexBuffer = CreateUploadBuffer(vertices, sizeof(vertices));
    ComPtr<ID3D12Resource> indexBuffer = CreateUploadBuffer(indices, sizeof(indices));
    // Two constant-buffer slots: no offset, then one target-width to the right.
    float offsets[128]{};
    // Element 64 is byte 256, the alignment a constant buffer address needs, so each slot takes 64
    // floats. An offset of 1.0 in clip space is 32 pixels and moves the second quad to x = 32 to
    // 47.
    offsets[64] = 1.0f;
    ComPtr<ID3D12Resource> constants = CreateUploadBuffer(offsets, sizeof(offsets));

    // Chosen to give whole bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    list->ClearRenderTargetView(rtvHeap->GetCPUDescriptorHandleForHeapStart(), clear, 0, nullptr);
    SetTargetsAndViewport(true, false);
    list->SetPipelineState(pipeline.pso.Get());
    list->SetGraphicsRootSignature(pipeline.signature.Get());
    ID3D12DescriptorHeap* heaps[] = {gpuHeap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    D3D12_VERTEX_BUFFER_VIEW vbv{vertexBuffer->GetGPUVirtualAddress(), sizeof(vertices), 16};
    D3D12_INDEX_BUFFER_VIEW ibv{indexBuffer->GetGPUVirtualAddress(), sizeof(indices), DXGI_FORMAT_R16_UINT};
    list->IASetVertexBuffers(0, 1, &vbv);
    list->IASetIndexBuffer(&ibv);
    // The tint removes blue: the blue texel turns black and the white one yellow, which shows that
    // the constants reach the pixel shader.
    const float tint[4] = {1, 1, 0, 1};
    list->SetGraphicsRoot32BitConstants(0, 4, tint, 0);
    list->SetGraphicsRootConstantBufferView(1, constants->GetGPUVirtualAddress());
    D3D12_GPU_DESCRIPTOR_HANDLE table = gpuHeap->GetGPUDescriptorHandleForHeapStart();
    // Slot 1, the texture; the second draw starts its table at slot 0, the null descriptor.
    table.ptr += increment;
    list->SetGraphicsRootDescriptorTable(2, table);
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
    // Root arguments changed between draws apply to the draws recorded after them. The first draw
    // keeps its own address and table, although both run in one submission, and the tint carries
    // over to the second.
    list->SetGraphicsRootConstantBufferView(1, constants->GetGPUVirtualAddress() + 256);
    list->SetGraphicsRootDescriptorTable(2, gpuHeap->GetGPUDescriptorHandleForHeapStart());
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
    D3D12_RESOURCE_BARRIER barrier =
        TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->ResourceBarrier(1, &barrier);
    ExecuteAndWait();

    std::vector<uint8_t> pixels = ReadBack(target.Get());
    // Reading a null texture view gives zero in all four channels, and the tint leaves it at zero.
    // The second quad therefore shows 0 with an alpha of 0, which differs from both the clear
    // colour and the opaque black of the tinted blue texel.
    const uint32_t red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255), blueTinted = Rgba(0, 0, 0, 255),
                   whiteTinted = Rgba(255, 255, 0, 255), cleared = Rgba(51, 102, 153, 255), none = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            uint32_t expected = cleared;
            if (x < 16) {
                // The 2x2 texture is stretched over 16 x 64 pixels, so each texel covers 8 columns
                // and 32 rows.
                const bool right = x >= 8, bottom = y >= 32;
                expected = bottom ? (right ? whiteTinted : blueTinted) : (right ? green : red);
            } else if (x >= 32 && x < 48) {
                expected = none;
            }
            ASSERT_EQ(PixelAt(pixels, x, y), expected) << "at " << x << "," << y;
        }
}

// A surface seen almost edge-on through an anisotropic sampler: the texture coordinates
// change by 5,000 texels from one pixel to the next (far more, and the footprint's size
// overflows and is ignored). The draw finishes within the queue wait and shows the
// texture's one colour.
TEST_F(RenderingTest, AnisotropicSamplingOfAHugeFootprintFinishes)
{
    // All sixteen texels are equal, so whatever samples the filter takes and however it weights
    // them, the result is the same colour.
    std::array<uint32_t, 16> texels;
    texels.fill(Rgba(64, 128, 192, 255));
    ComPtr<ID3D12Resource> texture = CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1);
    UploadTexture(texture.Get(), 0, texels.data());
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> heap;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    device->CreateShaderResourceView(texture.Get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());

    D3D12_STATIC_SAMPLER_DESC sampler = PointClampSampler(D3D12_SHADER_VISIBILITY_PIXEL);
    // Turns the point sampler into an anisotropic one with 16, the highest ratio D3D12 allows.
    // Wrapping keeps coordinates far beyond 1 mapped onto texels.
    sampler.Filter = D3D12_FILTER_ANISOTROPIC;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.MaxAnisotropy = 16;
    // With a depth test the rasteriser runs its full pixel pipeline, not its fast path for a
    // plain textured quad.
    const TexturedPipeline pipeline = CreateTexturedPipeline(sampler, true);
    ASSERT_TRUE(pipeline.signature && pipeline.pso);

    // The whole target, its texture coordinates running over 320,000 texels in 64 pixels.
    constexpr float kFar = 8e4f;
    // 80,000 repeats of a 4-texel texture are 320,000 texels, and over 64 pixels that is a step of
    // 5,000. u changes only along x and v only along y, so the step is the same at each pixel.
    const float vertices[] = {-1, 1, 0, 0, 1, 1, kFar, 0, -1, -1, 0, kFar, 1, -1, kFar, kFar};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    ComPtr<ID3D12Resource> vertexBuffer = CreateUploadBuffer(vertices, sizeof(vertices));
    ComPtr<ID3D12Resource> indexBuffer = CreateUploadBuffer(indices, sizeof(indices));
    // A zero offset leaves the quad in place. The 64 floats fill one whole 256-byte constant
    // buffer slot.
    const float noOffset[64]{};
    ComPtr<ID3D12Resource> constants = CreateUploadBuffer(noOffset, sizeof(noOffset));

    // The far value lets the quad pass the LESS test; the pipeline was created with the depth test
    // on, so the depth target has to be bound as well.
    list->ClearDepthStencilView(dsvHeap->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0,
                                nullptr);
    SetTargetsAndViewport(true, true);
    list->SetPipelineState(pipeline.pso.Get());
    list->SetGraphicsRootSignature(pipeline.signature.Get());
    ID3D12DescriptorHeap* heaps[] = {heap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    D3D12_VERTEX_BUFFER_VIEW vbv{vertexBuffer->GetGPUVirtualAddress(), sizeof(vertices), 16};
    D3D12_INDEX_BUFFER_VIEW ibv{indexBuffer->GetGPUVirtualAddress(), sizeof(indices), DXGI_FORMAT_R16_UINT};
    list->IASetVertexBuffers(0, 1, &vbv);
    list->IASetIndexBuffer(&ibv);
    // White leaves the sampled colour unchanged, so the expected pixels are the texel value
    // itself.
    const float tint[4] = {1, 1, 1, 1};
    list->SetGraphicsRoot32BitConstants(0, 4, tint, 0);
    list->SetGraphicsRootConstantBufferView(1, constants->GetGPUVirtualAddress());
    list->SetGraphicsRootDescriptorTable(2, heap->GetGPUDescriptorHandleForHeapStart());
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
    D3D12_RESOURCE_BARRIER barrier =
        TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->ResourceBarrier(1, &barrier);
    ExecuteAndWait();
    // A timeout fails an ASSERT inside WaitForQueue, which leaves only that helper, so the test
    // has to find out for itself. A completed value below the last one requested means the GPU has
    // not finished.
    if (fence->GetCompletedValue() < fenceValue) {
        // The queue is still drawing: nothing it uses can be released, and tearing the
        // device down would wait for it. End here with the failure reported.
        std::fflush(nullptr);
        // Ends the process without running destructors or flushing streams, which is why the
        // streams are flushed just before. The non-zero status reports the failure.
        std::_Exit(1);
    }

    const std::vector<uint8_t> pixels = ReadBack(target.Get());
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            ASSERT_EQ(PixelAt(pixels, x, y), Rgba(64, 128, 192, 255)) << "at " << x << "," << y;
}

// A depth-only pass (no pixel shader) writes z = 0.5 into the left half; a
// colour pass then draws a full-screen quad at the same depth with LESS: only
// a negative depth bias lets it pass. The depth is also copied to R32_FLOAT.
TEST_F(RenderingTest, DepthOnlyPassDepthBiasAndDepthToColorCopy)
{
    D3D12_ROOT_PARAMETER1 param{};
    param.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    param.Constants = {0, 0, 4};
    param.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    // The depth-only signature has no parameters and denies the pixel stage access to root
    // arguments, in keeping with a pipeline that has no pixel shader.
    ComPtr<ID3D12RootSignature> depthOnlySignature =
        CreateRootSignature({0, nullptr, 0, nullptr,
                             D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                 D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS});
    ComPtr<ID3D12RootSignature> colorSignature =
        CreateRootSignature({1, &param, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT});
    auto vs = LoadShader("Position_VS.cso");
    auto ps = LoadShader("Solid_PS.cso");
    D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};

    // No pixel shader and no colour formats are added, so the number of render targets stays 0 and
    // the pass must be drawn with the depth target alone.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC depthOnly = DefaultPipeline(depthOnlySignature.Get());
    depthOnly.VS = Bytecode(vs);
    depthOnly.InputLayout = {layout, 1};
    depthOnly.DepthStencilState.DepthEnable = TRUE;
    depthOnly.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    ComPtr<ID3D12PipelineState> depthOnlyPso;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&depthOnly, IID_PPV_ARGS(&depthOnlyPso)), S_OK);

    // Two pipelines that differ only in the bias. For a float depth buffer one unit is scaled by
    // the exponent of the depth: at 0.5 it is 2^-24, so -100000 units move the depth by about
    // -0.006, to roughly 0.494. That is far from the clamp of 0.1.
    struct Case {
        INT bias;
        ComPtr<ID3D12PipelineState> pso;
    } cases[] = {{-100000, nullptr}, {0, nullptr}};
    for (Case& c : cases) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = DefaultPipeline(colorSignature.Get());
        desc.VS = Bytecode(vs);
        desc.PS = Bytecode(ps);
        desc.InputLayout = {layout, 1};
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.DepthStencilState.DepthEnable = TRUE;
        desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
        desc.RasterizerState.DepthBias = c.bias;
        desc.RasterizerState.DepthBiasClamp = 0.1f;
        ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&c.pso)), S_OK);
    }

    // Left half at z = 0.5; then the top half and the bottom half of the screen at z = 0.5.
    const float vertices[] = {
        -1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, -1, -1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f, // left half
        -1, 1, 0.5f, 1, 1, 0.5f, -1, 0,  0.5f, -1, 0,  0.5f, 1, 1, 0.5f, 1, 0,  0.5f, // top half
        -1, 0, 0.5f, 1, 0, 0.5f, -1, -1, 0.5f, -1, -1, 0.5f, 1, 0, 0.5f, 1, -1, 0.5f, // bottom half
    };
    // One buffer with three groups of six vertices. The draws pick theirs by start vertex 0, 6 and
    // 12.
    ComPtr<ID3D12Resource> vertexBuffer = CreateUploadBuffer(vertices, sizeof(vertices));
    D3D12_VERTEX_BUFFER_VIEW vbv{vertexBuffer->GetGPUVirtualAddress(), sizeof(vertices), 12};

    const float clear[4] = {0, 0, 0, 1};
    list->ClearRenderTargetView(rtvHeap->GetCPUDescriptorHandleForHeapStart(), clear, 0, nullptr);
    list->ClearDepthStencilView(dsvHeap->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0,
                                nullptr);
    // Colour is left unbound to match the depth-only pipeline. The draw then replaces the cleared
    // 1.0 with 0.5 in the left half.
    SetTargetsAndViewport(false, true);
    list->IASetVertexBuffers(0, 1, &vbv);
    list->SetPipelineState(depthOnlyPso.Get());
    list->SetGraphicsRootSignature(depthOnlySignature.Get());
    list->DrawInstanced(6, 1, 0, 0);

    SetTargetsAndViewport(true, true);
    // Changing the root signature discards the root arguments, so the colour constants are set
    // after it.
    list->SetGraphicsRootSignature(colorSignature.Get());
    const float green[4] = {0, 1, 0, 1};
    list->SetGraphicsRoot32BitConstants(0, 4, green, 0);
    list->SetPipelineState(cases[0].pso.Get()); // biased towards the viewer: passes
    // The top half at about 0.494 is nearer than both the 0.5 on the left and the 1.0 on the
    // right, so it passes everywhere and writes its own depth.
    list->DrawInstanced(6, 1, 6, 0);
    list->SetPipelineState(cases[1].pso.Get()); // no bias: equal depth fails LESS on the left
    list->DrawInstanced(6, 1, 12, 0);

    // Two R32_FLOAT copies: a plain one (as the engine's shadow texture) and a
    // render-target one, which the runtime stores differently.
    ComPtr<ID3D12Resource> depthCopy = CreateTexture2D(DXGI_FORMAT_R32_FLOAT, kSize, kSize, 1);
    ComPtr<ID3D12Resource> colorCopy =
        CreateTexture2D(DXGI_FORMAT_R32_FLOAT, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // All three transitions go into one call ahead of the copies. The depth buffer has to leave
    // its write state before it can be a copy source.
    D3D12_RESOURCE_BARRIER barriers[] = {
        TransitionBarrier(depth.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_COPY_SOURCE),
        TransitionBarrier(depthCopy.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST),
        TransitionBarrier(colorCopy.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST)};
    list->ResourceBarrier(3, barriers);
    // A whole-resource copy needs equal dimensions and related formats. D32_FLOAT and R32_FLOAT
    // are both 32-bit floats of one format family, so the bits arrive unconverted.
    list->CopyResource(depthCopy.Get(), depth.Get());
    list->CopyResource(colorCopy.Get(), depth.Get());
    ExecuteAndWait();

    std::vector<uint8_t> pixels = ReadBack(target.Get());
    std::vector<uint8_t> depths = ReadBack(depthCopy.Get());
    // Both copies come from the same depth buffer, so their bytes must be identical. Only one of
    // them needs to be examined further.
    EXPECT_EQ(ReadBack(colorCopy.Get()), depths);
    const uint32_t greenPixel = Rgba(0, 255, 0, 255), black = Rgba(0, 0, 0, 255);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // The bottom left quarter alone stays black: there the unbiased 0.5 meets the stored
            // 0.5, and LESS rejects equal values. At the bottom right it meets the cleared 1.0 and
            // passes.
            const bool left = x < kSize / 2, top = y < kSize / 2;
            ASSERT_EQ(PixelAt(pixels, x, y), top || !left ? greenPixel : black) << "at " << x << "," << y;
            float d;
            std::memcpy(&d, depths.data() + (y * kSize + x) * 4, 4);
            // The left half keeps the depth-only pass's 0.5 (the biased pass
            // wrote slightly less on top); the bottom right got 0.5 from the
            // unbiased pass.
            if (top) {
                ASSERT_LT(d, 0.5f) << "at " << x << "," << y;
            } else {
                ASSERT_EQ(d, 0.5f) << "at " << x << "," << y;
            }
        }
}

// The shadow-map path of the lit shaders: a comparison sampler on an
// R32_FLOAT texture, with the comparison only because the shader compares.
TEST_F(RenderingTest, ComparisonSamplingOfAnR32FloatTexture)
{
    // Two texels side by side, so the left half of the screen compares against 0.25 and the right
    // half against 0.75.
    ComPtr<ID3D12Resource> shadow = CreateTexture2D(DXGI_FORMAT_R32_FLOAT, 2, 1, 1);
    const float depths[2] = {0.25f, 0.75f};
    UploadTexture(shadow.Get(), 0, depths);
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> heap;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    device->CreateShaderResourceView(shadow.Get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());

    D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0};
    D3D12_ROOT_PARAMETER1 table{};
    table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    table.DescriptorTable = {1, &range};
    table.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    // The helper's clamping and register are kept; only the filter and the comparison are changed.
    // Both are needed, because the function is ignored unless the filter is a comparison one.
    D3D12_STATIC_SAMPLER_DESC sampler = PointClampSampler(D3D12_SHADER_VISIBILITY_PIXEL);
    sampler.Filter = D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    // No input-layout flag, because the draw uses no vertex buffer: the vertex shader has to make
    // its three vertices by itself.
    ComPtr<ID3D12RootSignature> signature =
        CreateRootSignature({1, &table, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_NONE});
    auto vs = LoadShader("FullScreen_VS.cso");
    auto ps = LoadShader("CompareShadow_PS.cso");
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = DefaultPipeline(signature.Get());
    desc.VS = Bytecode(vs);
    desc.PS = Bytecode(ps);
    // Culling is off, so the test does not depend on the winding of the triangle the shader
    // generates.
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    ComPtr<ID3D12PipelineState> pso;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pso)), S_OK);

    SetTargetsAndViewport(true, false);
    list->SetPipelineState(pso.Get());
    list->SetGraphicsRootSignature(signature.Get());
    ID3D12DescriptorHeap* heaps[] = {heap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
    // The target is not cleared first; each checked pixel has to come from this draw.
    list->DrawInstanced(3, 1, 0, 0);
    ExecuteAndWait();

    std::vector<uint8_t> pixels = ReadBack(target.Get());
    // Every seventh row is enough, as the texture has one row and all rows should look alike. The
    // split lies between x = 31 (31.5 / 64 is below one half) and x = 32.
    for (uint32_t y = 0; y < kSize; y += 7)
        for (uint32_t x = 0; x < kSize; ++x)
            // LESS_EQUAL: 0.5 <= 0.25 fails on the left, 0.5 <= 0.75 passes on the right.
            ASSERT_EQ(PixelAt(pixels, x, y), x < kSize / 2 ? Rgba(0, 0, 0, 255) : Rgba(255, 255, 255, 255))
                << "at " << x << "," << y;
}

// Clear rectangles: only the covered parts change, a rectangle reaching past the view is
// clipped to it, and an empty one clears nothing; the same for depth (read back through a copy).
TEST_F(RenderingTest, ClearRectanglesClearOnlyWhatTheyCover)
{
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1};
    // Left, top, right, bottom. The first covers 16 x 8 pixels, the second is cut to x and y from
    // 48 and 40 up to 63, and the third is empty because left equals right.
    const D3D12_RECT colorRects[] = {{4, 8, 20, 16}, {48, 40, 1000, 1000}, {30, 30, 30, 40}};
    const D3D12_RECT depthRect{0, 0, kSize / 2, kSize};
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    const D3D12_CPU_DESCRIPTOR_HANDLE dsv = dsvHeap->GetCPUDescriptorHandleForHeapStart();
    // A rectangle count of 0 clears the whole view. This background comes first, so that the red
    // and the 0.25 below change only their own parts.
    list->ClearRenderTargetView(rtv, blue, 0, nullptr);
    list->ClearRenderTargetView(rtv, red, 3, colorRects);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 0.25f, 0, 1, &depthRect);

    ComPtr<ID3D12Resource> depthCopy = CreateTexture2D(DXGI_FORMAT_R32_FLOAT, kSize, kSize, 1);
    D3D12_RESOURCE_BARRIER barriers[] = {
        TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE),
        TransitionBarrier(depth.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_COPY_SOURCE),
        TransitionBarrier(depthCopy.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST)};
    list->ResourceBarrier(3, barriers);
    list->CopyResource(depthCopy.Get(), depth.Get());
    ExecuteAndWait();

    const std::vector<uint8_t> pixels = ReadBack(target.Get());
    const std::vector<uint8_t> depths = ReadBack(depthCopy.Get());
    // Right and bottom are exclusive: for the first rectangle (19, 15) is inside and (20, 15) is
    // not. The coordinates are cast to LONG so that the comparison is signed on both sides.
    auto inside = [](const D3D12_RECT& r, uint32_t x, uint32_t y) {
        return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
    };
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // The empty third rectangle is left out, so a clear at x = 30 would show up as a
            // mismatch.
            const bool covered = inside(colorRects[0], x, y) || inside(colorRects[1], x, y);
            ASSERT_EQ(PixelAt(pixels, x, y), covered ? Rgba(255, 0, 0, 255) : Rgba(0, 0, 255, 255))
                << "at " << x << "," << y;
            float d;
            std::memcpy(&d, depths.data() + (y * kSize + x) * 4, 4);
            ASSERT_EQ(d, inside(depthRect, x, y) ? 0.25f : 1.0f) << "depth at " << x << "," << y;
        }
}

// Clears wait for the pass that draws into their view; the others still take effect in
// order. The pass below renders into a 32 x 32 target with the 64 x 64 depth buffer, so
// its render area covers only part of the depth view, and its left half samples the
// 64 x 64 target cleared just before: that clear must land before the pass reads it, the
// depth clear must reach the whole view, and the small target's clear shows on the right.
TEST_F(RenderingTest, PendingClearsReachWhatThePassDoesNotCoverAndWhatItSamples)
{
    constexpr uint32_t kSmall = kSize / 2;
    ComPtr<ID3D12Resource> small =
        CreateTexture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kSmall, kSmall, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // The fixture's render target heap has a single slot, which the main target occupies, so the
    // small target brings its own heap.
    D3D12_DESCRIPTOR_HEAP_DESC smallHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ComPtr<ID3D12DescriptorHeap> smallHeap;
    ASSERT_EQ(device->CreateDescriptorHeap(&smallHeapDesc, IID_PPV_ARGS(&smallHeap)), S_OK);
    const D3D12_CPU_DESCRIPTOR_HANDLE smallRtv = smallHeap->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(small.Get(), nullptr, smallRtv);

    D3D12_DESCRIPTOR_HEAP_DESC srvHeapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                           D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> srvHeap;
    ASSERT_EQ(device->CreateDescriptorHeap(&srvHeapDesc, IID_PPV_ARGS(&srvHeap)), S_OK);
    // The same texture is cleared as a render target and then sampled through this view, which is
    // the dependency the test is after.
    device->CreateShaderResourceView(target.Get(), nullptr, srvHeap->GetCPUDescriptorHandleForHeapStart());

    // The textured pixel shader is combined here with the full-screen vertex shader. No constant
    // buffer is set up, so the texture table is parameter 1, not 2 as in CreateTexturedPipeline.
    D3D12_ROOT_PARAMETER1 params[2]{};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[0].Constants = {0, 0, 4};
    params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0};
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable = {1, &range};
    params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler = PointClampSampler(D3D12_SHADER_VISIBILITY_PIXEL);
    ComPtr<ID3D12RootSignature> signature =
        CreateRootSignature({2, params, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_NONE});
    auto vs = LoadShader("FullScreen_VS.cso");
    auto ps = LoadShader("Textured_PS.cso");
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = DefaultPipeline(signature.Get());
    desc.VS = Bytecode(vs);
    desc.PS = Bytecode(ps);
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.DepthStencilState.DepthEnable = TRUE;
    // With depth writes off, the pass cannot change the depth buffer. Whatever the depth check
    // finds at the end comes from the clear.
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO; // z = 0 passes LESS 0.25
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    ComPtr<ID3D12PipelineState> pso;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pso)), S_OK);

    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
    const D3D12_CPU_DESCRIPTOR_HANDLE dsv = dsvHeap->GetCPUDescriptorHandleForHeapStart();
    list->ClearRenderTargetView(rtvHeap->GetCPUDescriptorHandleForHeapStart(), red, 0, nullptr);
    list->ClearRenderTargetView(smallRtv, red, 0, nullptr);
    // The small target is cleared twice with no draw in between; blue on its right side shows that
    // the order was kept.
    list->ClearRenderTargetView(smallRtv, blue, 0, nullptr); // the later clear of a view wins
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 0.25f, 0, 0, nullptr);
    // Has to stand between the clear and the draw: it ends the target's use as a render target
    // before the pixel shader reads it.
    const D3D12_RESOURCE_BARRIER toShaderResource =
        TransitionBarrier(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->ResourceBarrier(1, &toShaderResource);

    list->OMSetRenderTargets(1, &smallRtv, FALSE, &dsv);
    // 16 x 32 pixels, so the full-screen triangle fills the left half of the small target and the
    // right half keeps its clear colour.
    const D3D12_VIEWPORT leftHalf{0, 0, float(kSmall / 2), float(kSmall), 0, 1};
    list->RSSetViewports(1, &leftHalf);
    const D3D12_RECT scissor{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    list->RSSetScissorRects(1, &scissor);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->SetPipelineState(pso.Get());
    list->SetGraphicsRootSignature(signature.Get());
    ID3D12DescriptorHeap* heaps[] = {srvHeap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    // A white tint passes the sampled red through unchanged.
    list->SetGraphicsRoot32BitConstants(0, 4, white, 0);
    list->SetGraphicsRootDescriptorTable(1, srvHeap->GetGPUDescriptorHandleForHeapStart());
    list->DrawInstanced(3, 1, 0, 0);

    ComPtr<ID3D12Resource> depthCopy = CreateTexture2D(DXGI_FORMAT_R32_FLOAT, kSize, kSize, 1);
    // The main target is not listed because it is not read back; its red is checked through the
    // pixels the pass sampled from it.
    D3D12_RESOURCE_BARRIER barriers[] = {
        TransitionBarrier(depth.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_COPY_SOURCE),
        TransitionBarrier(depthCopy.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST)};
    list->ResourceBarrier(2, barriers);
    list->CopyResource(depthCopy.Get(), depth.Get());
    ExecuteAndWait();

    const std::vector<uint8_t> pixels = ReadBack(small.Get());
    ASSERT_EQ(pixels.size(), size_t(kSmall) * kSmall * 4);
    // PixelAt assumes rows of kSize pixels, so the 32-pixel rows are indexed here directly. Red at
    // x < 16 proves that the clear landed before it was sampled.
    for (uint32_t y = 0; y < kSmall; ++y)
        for (uint32_t x = 0; x < kSmall; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, pixels.data() + (y * kSmall + x) * 4, 4);
            ASSERT_EQ(pixel, x < kSmall / 2 ? Rgba(255, 0, 0, 255) : Rgba(0, 0, 255, 255)) << "at " << x << "," << y;
        }
    const std::vector<uint8_t> depths = ReadBack(depthCopy.Get());
    // Covers all 64 x 64 depths, including the three quarters outside the small target's 32 x 32
    // area, where a clear limited to the pass would leave other values.
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        float d;
        std::memcpy(&d, depths.data() + i * 4, 4);
        ASSERT_EQ(d, 0.25f) << "depth at " << i % kSize << "," << i / kSize;
    }
}

} // namespace
