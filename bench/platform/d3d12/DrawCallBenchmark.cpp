// CPU time per draw call through the D3D12 runtime: each draw changes its root
// constants and root CBV address and binds a descriptor table, as the engine's
// scene draws do; the list is recorded, closed and submitted. Waiting for the
// GPU (lavapipe renders on the CPU too) is excluded from the timing.

#include <windows.h>
#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Scene builds the device, a small render target, a quad and the pipeline once, and the benchmark
// then reuses them for every draw count. RecordAndSubmit fills the one command list, submits it
// and signals the fence; Wait blocks until that signal is reached. Because there is a single
// allocator, Wait has to come between two calls of RecordAndSubmit, and the benchmark does this
// with the timer paused. Creation calls wrapped in Check print the failing step and end the
// process.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08x\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, with no
// error raised here.
std::vector<char> LoadShader(const char* name)
{
    std::ifstream file(std::string(D3D12_BENCH_SHADER_DIR) + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// Holds everything the draws need for the life of the process. The ComPtr members release
// themselves; the event is a plain handle and is closed by the destructor.
struct Scene {
    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12Fence> fence;
    // Last value signalled. It is incremented before use, so the first submission signals 1, above
    // the fence's initial 0.
    uint64_t fenceValue = 0;
    HANDLE event = nullptr;
    ComPtr<ID3D12Resource> target, texture, vertices, indices, constants;
    ComPtr<ID3D12DescriptorHeap> rtvHeap, srvHeap;
    ComPtr<ID3D12RootSignature> signature;
    ComPtr<ID3D12PipelineState> pso;

    Scene()
    {
        // A null adapter selects the system's default one.
        Check(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)), "D3D12CreateDevice");
        D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        Check(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), "CreateCommandQueue");
        Check(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), "allocator");
        Check(
            device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr, IID_PPV_ARGS(&list)),
            "CreateCommandList");
        // A new list is open for recording. It is closed here because RecordAndSubmit starts with
        // Reset, which requires a closed list.
        list->Close();
        Check(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), "CreateFence");
        // Auto-reset and initially unsignalled, so each completed wait consumes one signal.
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

        D3D12_HEAP_PROPERTIES defaultHeap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                          D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        D3D12_HEAP_PROPERTIES uploadHeap = defaultHeap;
        uploadHeap.Type = D3D12_HEAP_TYPE_UPLOAD;
        D3D12_RESOURCE_DESC targetDesc{D3D12_RESOURCE_DIMENSION_TEXTURE2D,
                                       0,
                                       16,
                                       16,
                                       1,
                                       1,
                                       DXGI_FORMAT_R8G8B8A8_UNORM,
                                       {1, 0},
                                       D3D12_TEXTURE_LAYOUT_UNKNOWN,
                                       D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET};
        Check(device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &targetDesc,
                                              D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&target)),
              "target");
        D3D12_RESOURCE_DESC textureDesc = targetDesc;
        textureDesc.Width = textureDesc.Height = 4;
        textureDesc.Flags = D3D12_RESOURCE_FLAG_NONE;
        // The texture is left without texel data, as only its binding matters here. A texture in
        // the COMMON state is promoted implicitly when a shader reads it, so it needs no barrier.
        Check(device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &textureDesc,
                                              D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&texture)),
              "texture");
        // Creates a buffer in CPU-writable memory and copies the data in; with null data the
        // contents stay unwritten. Upload heaps require the GENERIC_READ state. The buffer stays
        // mapped, which D3D12 permits while the GPU reads it.
        auto upload = [&](const void* data, UINT64 size, ComPtr<ID3D12Resource>& out) {
            D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                                     0,
                                     size,
                                     1,
                                     1,
                                     1,
                                     DXGI_FORMAT_UNKNOWN,
                                     {1, 0},
                                     D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                     D3D12_RESOURCE_FLAG_NONE};
            Check(device->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                  D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_PPV_ARGS(&out)),
                  "buffer");
            void* mapped = nullptr;
            out->Map(0, nullptr, &mapped);
            if (data)
                std::memcpy(mapped, data, size);
        };
        // Four vertices of x, y, u, v. The quad spans 0.1 of the 2-unit clip range, 0.8 pixel on a
        // 16-pixel target, so rasterising adds little work per draw.
        const float quad[] = {-1, 1, 0, 0, -0.9f, 1, 1, 0, -1, 0.9f, 0, 1, -0.9f, 0.9f, 1, 1};
        const uint16_t quadIndices[] = {0, 1, 2, 2, 1, 3};
        upload(quad, sizeof(quad), vertices);
        upload(quadIndices, sizeof(quadIndices), indices);
        // 64 slots of 256 bytes, the alignment a constant buffer address must have.
        upload(nullptr, 256 * 64, constants);

        D3D12_DESCRIPTOR_HEAP_DESC rtvDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        Check(device->CreateDescriptorHeap(&rtvDesc, IID_PPV_ARGS(&rtvHeap)), "rtv heap");
        device->CreateRenderTargetView(target.Get(), nullptr, rtvHeap->GetCPUDescriptorHandleForHeapStart());
        // Shader-visible, because only such a heap can be set on a command list and used by a
        // descriptor table.
        D3D12_DESCRIPTOR_HEAP_DESC srvDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                           D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        Check(device->CreateDescriptorHeap(&srvDesc, IID_PPV_ARGS(&srvHeap)), "srv heap");
        device->CreateShaderResourceView(texture.Get(), nullptr, srvHeap->GetCPUDescriptorHandleForHeapStart());

        // The array positions are the root parameter indices used while recording: 0 for the four
        // constants at b0, 1 for the constant buffer at b1, 2 for the table holding t0. Reordering
        // them means changing the SetGraphicsRoot calls as well.
        D3D12_ROOT_PARAMETER1 params[3]{};
        params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        params[0].Constants = {0, 0, 4};
        params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        params[1].Descriptor = {1, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
        params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0};
        params[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        params[2].DescriptorTable = {1, &range};
        params[2].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        // The zeroed MaxLOD limits sampling to mip 0, the only level the texture has.
        D3D12_STATIC_SAMPLER_DESC sampler{};
        sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC rootDesc{};
        rootDesc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        // The input-assembler flag is required because the pipeline below declares a vertex input
        // layout.
        rootDesc.Desc_1_1 = {3, params, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
        ComPtr<ID3DBlob> blob;
        Check(D3D12SerializeVersionedRootSignature(&rootDesc, &blob, nullptr), "serialise");
        Check(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&signature)),
              "CreateRootSignature");

        // The pipeline description points into these vectors, so they must stay alive until the
        // pipeline has been created.
        std::vector<char> vs = LoadShader("Textured_VS.cso"), ps = LoadShader("Textured_PS.cso");
        // Two floats of position at byte 0 and two of texture coordinate at byte 8 make the
        // 16-byte stride given in the vertex buffer view.
        D3D12_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        D3D12_GRAPHICS_PIPELINE_STATE_DESC psoDesc{};
        psoDesc.pRootSignature = signature.Get();
        psoDesc.VS = {vs.data(), vs.size()};
        psoDesc.PS = {ps.data(), ps.size()};
        // In a zeroed description the write mask and the sample mask would both discard all
        // output, and the fill and cull modes would be invalid values, so these are set
        // explicitly.
        psoDesc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        psoDesc.SampleMask = 0xFFFFFFFF;
        psoDesc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        psoDesc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
        psoDesc.RasterizerState.DepthClipEnable = TRUE;
        psoDesc.InputLayout = {layout, 2};
        psoDesc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        psoDesc.NumRenderTargets = 1;
        // Must match the format of the target bound while recording.
        psoDesc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        psoDesc.SampleDesc = {1, 0};
        Check(device->CreateGraphicsPipelineState(&psoDesc, IID_PPV_ARGS(&pso)), "CreateGraphicsPipelineState");
    }

    // Does not wait for the GPU; it relies on the benchmark loop having ended each submission with
    // Wait.
    ~Scene() { CloseHandle(event); }

    // Records the shared state once, then the given number of draws, and submits. The previous
    // submission must have finished, since an allocator may not be reset while the GPU still
    // executes commands from it.
    void RecordAndSubmit(int draws)
    {
        allocator->Reset();
        // Reset clears the list's bindings, so all the state below has to be set again on every
        // call.
        list->Reset(allocator.Get(), nullptr);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        D3D12_VIEWPORT viewport{0, 0, 16, 16, 0, 1};
        // Far larger than the target, so the scissor never clips a draw.
        D3D12_RECT scissor{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->SetPipelineState(pso.Get());
        // The root signature comes before any root argument, and the descriptor heap before the
        // table that points into it.
        list->SetGraphicsRootSignature(signature.Get());
        ID3D12DescriptorHeap* heaps[] = {srvHeap.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // 64 bytes are four 16-byte vertices; the 12 bytes below are six 16-bit indices.
        D3D12_VERTEX_BUFFER_VIEW vbv{vertices->GetGPUVirtualAddress(), 64, 16};
        D3D12_INDEX_BUFFER_VIEW ibv{indices->GetGPUVirtualAddress(), 12, DXGI_FORMAT_R16_UINT};
        list->IASetVertexBuffers(0, 1, &vbv);
        list->IASetIndexBuffer(&ibv);
        list->SetGraphicsRootDescriptorTable(2, srvHeap->GetGPUDescriptorHandleForHeapStart());
        for (int i = 0; i < draws; ++i) {
            // Red cycles through seven values, so consecutive draws differ: draw 9 gets 2/7, about
            // 0.29.
            const float tint[4] = {float(i % 7) / 7.0f, 1, 1, 1};
            list->SetGraphicsRoot32BitConstants(0, 4, tint, 0);
            // Steps through the 64 slots and wraps. Draw 70 uses slot 6, at byte offset 1536.
            list->SetGraphicsRootConstantBufferView(1, constants->GetGPUVirtualAddress() + 256 * (i % 64));
            list->DrawIndexedInstanced(6, 1, 0, 0, 0);
        }
        list->Close();
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        // Queued behind the list, so the fence reaches this value only after the draws have
        // completed.
        queue->Signal(fence.Get(), ++fenceValue);
    }

    // Waits for the latest submission. If the GPU has already passed the value, the event is set
    // at once, so the wait cannot miss it.
    void Wait()
    {
        fence->SetEventOnCompletion(fenceValue, event);
        WaitForSingleObject(event, INFINITE);
    }
};

void BM_DrawCallsRecordedAndSubmitted(benchmark::State& state)
{
    // Static, so the setup is done once and shared by all the draw counts and by the library's
    // repeated calibration runs.
    static Scene scene;
    const int draws = static_cast<int>(state.range(0));
    for (auto _ : state) {
        scene.RecordAndSubmit(draws);
        // Pausing and resuming has a cost of its own, which weighs most on the single-draw case.
        state.PauseTiming();
        scene.Wait();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * draws);
    // Inverting draws × iterations / time gives seconds per draw: 100 draws in 200 µs come out as
    // 2 µs.
    state.counters["per_draw"] =
        benchmark::Counter(double(draws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawCallsRecordedAndSubmitted)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
