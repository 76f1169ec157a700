#pragma once
// The Direct3D 12 device on the chosen adapter: owner of the three command
// queues and the CPU descriptor allocators, and factory of every other
// framework object.

#include "d3d12/AdapterReader.h"
#include "d3d12/DescriptorAllocation.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using Microsoft::WRL::ComPtr;

class CommandQueue;
class DescriptorAllocator;
class Resource;
class Texture;
class VertexBuffer;
class IndexBuffer;
class StructuredBuffer;
class ByteAddressBuffer;
class ShaderResourceView;
class UnorderedAccessView;
class SwapChain;
class RootSignature;
class Shader;
class GraphicsPipelineState;
class ComputePipelineState;
class GenerateMipsPSO;

// Pipeline states a device has compiled so far, and the time that took.
struct PipelineStatistics {
    uint32_t created = 0;
    double milliseconds = 0.0;
};

class Device {
public:
    // Creates the device on `adapterData`'s adapter. Throws when there is no
    // adapter or the device cannot be created.
    static std::shared_ptr<Device> Create(std::shared_ptr<AdapterData> adapterData);

    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ComPtr<ID3D12Device5> GetD3D12Device() const { return d3d12Device; }
    std::shared_ptr<AdapterData> GetAdapterData() const { return adapterData; }
    // The direct, compute or copy queue.
    CommandQueue& GetCommandQueue(D3D12_COMMAND_LIST_TYPE type = D3D12_COMMAND_LIST_TYPE_DIRECT);
    uint32_t GetNodeMask() const { return nodeMask; }

    // `numDescriptors` CPU descriptors of `type`; a count of 0 is refused.
    DescriptorAllocation AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptors = 1);
    // Once per presented frame, after the frame that last used the freed
    // descriptors has finished.
    void ReleaseStaleDescriptors();

    // --- Factory functions, defined with the classes they create -------------------------------
    std::shared_ptr<Texture> CreateTexture(const D3D12_RESOURCE_DESC& resourceDesc,
                                           const D3D12_CLEAR_VALUE* clearValue = nullptr);
    std::shared_ptr<Texture> CreateTexture(ComPtr<ID3D12Resource> resource,
                                           const D3D12_CLEAR_VALUE* clearValue = nullptr);
    std::shared_ptr<VertexBuffer> CreateVertexBuffer(ComPtr<ID3D12Resource> resource, size_t numVertices,
                                                     size_t vertexStride);
    std::shared_ptr<IndexBuffer> CreateIndexBuffer(ComPtr<ID3D12Resource> resource, size_t numIndices,
                                                   DXGI_FORMAT indexFormat);
    std::shared_ptr<StructuredBuffer> CreateStructuredBuffer(ComPtr<ID3D12Resource> resource, size_t numElements,
                                                             size_t elementSize);
    std::shared_ptr<ByteAddressBuffer> CreateByteAddressBuffer();
    std::shared_ptr<ShaderResourceView>
    CreateShaderResourceView(const std::shared_ptr<Resource>& resource,
                             const D3D12_SHADER_RESOURCE_VIEW_DESC* srvDesc = nullptr);
    std::shared_ptr<UnorderedAccessView>
    CreateUnorderedAccessView(const std::shared_ptr<Resource>& resource,
                              const std::shared_ptr<Resource>& counterResource = nullptr,
                              const D3D12_UNORDERED_ACCESS_VIEW_DESC* uavDesc = nullptr);
    std::shared_ptr<SwapChain> CreateSwapChain(HWND hWnd, DXGI_FORMAT backBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM);
    std::shared_ptr<RootSignature> CreateRootSignature(const std::string& name,
                                                       const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& rootSignatureDesc);
    std::shared_ptr<GraphicsPipelineState>
    CreateGraphicsPipelineState(const std::string& name, const std::shared_ptr<RootSignature>& rootSignature,
                                const std::shared_ptr<Shader>& vertexShader, const std::shared_ptr<Shader>& pixelShader,
                                const std::shared_ptr<Shader>& domainShader = nullptr,
                                const std::shared_ptr<Shader>& hullShader = nullptr,
                                const std::shared_ptr<Shader>& geometryShader = nullptr);
    std::shared_ptr<ComputePipelineState>
    CreateComputePipelineState(const std::string& name, const std::shared_ptr<RootSignature>& rootSignature,
                               const std::shared_ptr<Shader>& computeShader);

    // The mip-generation pipeline, one for the device and shared by all its command lists;
    // made on first use (the renderer asks for it right after it creates the device).
    const std::shared_ptr<GenerateMipsPSO>& GetGenerateMipsPSO();

    // Pipeline states report their compilation here (any thread).
    void RecordPipelineCreation(std::chrono::steady_clock::duration elapsed);
    PipelineStatistics GetPipelineStatistics() const;

protected:
    explicit Device(std::shared_ptr<AdapterData> adapterData);

private:
    void ConfigureInfoQueue();

    // Declared so that destruction runs: descriptor allocators, then the copy,
    // compute and direct queues, the adapter data, and last the device.
    ComPtr<ID3D12Device5> d3d12Device;
    std::shared_ptr<AdapterData> adapterData;
    std::unique_ptr<CommandQueue> directQueue;
    std::unique_ptr<CommandQueue> computeQueue;
    std::unique_ptr<CommandQueue> copyQueue;
    std::array<std::unique_ptr<DescriptorAllocator>, D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES> descriptorAllocators;
    uint32_t nodeMask = 0;
    std::shared_ptr<GenerateMipsPSO> generateMipsPSO;
    std::once_flag generateMipsOnce;
    std::atomic<uint32_t> pipelinesCreated{0};
    std::atomic<int64_t> pipelineNanoseconds{0};
};
