#pragma once
// The recording interface all rendering code uses. It wraps one Direct3D 12
// graphics command list with its allocator and adds automatic resource-state
// transitions, per-list upload memory, staging of descriptors into
// shader-visible heaps, and lifetime tracking of every object the recorded
// commands use until the list's fence has passed.

#include "d3d12/DynamicDescriptorHeap.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/UploadBuffer.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace DirectX {
struct TexMetadata;
class ScratchImage;
} // namespace DirectX

class Device;
class Resource;
class Texture;
class RenderTarget;
class VertexBuffer;
class IndexBuffer;
class StructuredBuffer;
class ShaderResourceView;
class UnorderedAccessView;
class PipelineStateObject;
class RootSignature;

class CommandList : public std::enable_shared_from_this<CommandList> {
public:
    // Element sizes of the buffers the engine uploads.
    static constexpr size_t VertexStride = 76;           // the mesh vertex
    static constexpr size_t IndexSize = 4;               // 32-bit indices
    static constexpr size_t StructuredElementSize = 192; // the per-instance record

    virtual ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // --- Lifecycle (driven by CommandQueue) -------------------------------------------
    void Close();
    // Closes this list and resolves its first-use barriers into `pendingCommandList`;
    // true when any were recorded there. The caller holds the global state lock.
    bool Close(CommandList& pendingCommandList);
    // Only after the GPU has finished with the list.
    void Reset();

    ComPtr<ID3D12GraphicsCommandList2> GetD3D12CommandList() const { return d3d12CommandList; }
    D3D12_COMMAND_LIST_TYPE GetCommandListType() const { return type; }
    Device& GetDevice() const { return device; }
    // The compute-queue list that mip generation requested from a copy list, or null.
    std::shared_ptr<CommandList> GetGenerateMipsCommandList() const { return computeCommandList; }

    // --- Barriers and copies --------------------------------------------------------------
    void TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES stateAfter,
                           UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, bool flushBarriers = false);
    void TransitionBarrier(const Resource& resource, D3D12_RESOURCE_STATES stateAfter,
                           UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, bool flushBarriers = false);
    // A null resource stands for every UAV access.
    void UAVBarrier(ID3D12Resource* resource = nullptr, bool flushBarriers = false);
    void UAVBarrier(const Resource* resource, bool flushBarriers = false);
    void AliasingBarrier(ID3D12Resource* beforeResource, ID3D12Resource* afterResource, bool flushBarriers = false);
    void AliasingBarrier(const Resource* beforeResource, const Resource* afterResource, bool flushBarriers = false);
    void FlushResourceBarriers();

    void CopyResource(const ComPtr<ID3D12Resource>& destination, const ComPtr<ID3D12Resource>& source);
    void CopyResource(const Resource& destination, const Resource& source);
    void ResolveSubresource(const ComPtr<ID3D12Resource>& destination, const ComPtr<ID3D12Resource>& source,
                            UINT destinationSubresource = 0, UINT sourceSubresource = 0);
    void ResolveSubresource(const Resource& destination, const Resource& source, UINT destinationSubresource = 0,
                            UINT sourceSubresource = 0);

    // A default-heap buffer of `sizeInBytes`, registered in the COMMON state,
    // filled from `bufferData` through an upload buffer when data is given.
    // An empty buffer is refused with std::invalid_argument.
    ComPtr<ID3D12Resource> CopyBuffer(size_t sizeInBytes, const void* bufferData);

    // Defined with the buffer classes.
    std::shared_ptr<VertexBuffer> CopyVertexBuffer(size_t numVertices, const void* vertexBufferData);
    std::shared_ptr<IndexBuffer> CopyIndexBuffer(size_t numIndices, const void* indexBufferData);
    std::shared_ptr<StructuredBuffer> CopyStructuredBuffer(size_t numElements, const void* bufferData);
    // Defined with texture loading.
    void CopyTextureSubresource(const std::shared_ptr<Texture>& texture, uint32_t firstSubresource,
                                uint32_t numSubresources, D3D12_SUBRESOURCE_DATA* subresourceData);
    std::shared_ptr<Texture> LoadTextureFromFile(const std::wstring& fileName);
    // An image file's bytes held in memory (what a model file embeds), decoded by the reader of
    // `extension` (".png", ".dds", ...) as a file of that extension is. Like a file, it is
    // treated as colour data, given its mips and cached, under `name`, which also names it in
    // the error a failed decode throws.
    std::shared_ptr<Texture> LoadTextureFromMemory(const std::wstring& name, const std::wstring& extension,
                                                   const void* data, size_t size);
    // The same for texels already decoded (a 2-D image without mips), cached under `name`.
    std::shared_ptr<Texture> LoadTextureFromImage(const std::wstring& name, DirectX::ScratchImage&& image);
    void GenerateMips(const std::shared_ptr<Texture>& texture);

    // --- Dynamic data (valid until the list is reset) -------------------------------------
    void SetGraphicsDynamicConstantBuffer(uint32_t rootParameterIndex, size_t sizeInBytes, const void* bufferData);
    template <typename T>
    void SetGraphicsDynamicConstantBuffer(uint32_t rootParameterIndex, const T& data)
    {
        SetGraphicsDynamicConstantBuffer(rootParameterIndex, sizeof(T), &data);
    }
    void SetGraphicsDynamicStructuredBuffer(uint32_t rootParameterIndex, size_t numElements, size_t elementSize,
                                            const void* bufferData);
    template <typename T>
    void SetGraphicsDynamicStructuredBuffer(uint32_t rootParameterIndex, const std::vector<T>& data)
    {
        SetGraphicsDynamicStructuredBuffer(rootParameterIndex, data.size(), sizeof(T), data.data());
    }
    void SetGraphics32BitConstants(uint32_t rootParameterIndex, uint32_t numConstants, const void* constants);
    void SetCompute32BitConstants(uint32_t rootParameterIndex, uint32_t numConstants, const void* constants);

    // --- Input assembly, rasteriser, output -----------------------------------------------
    // Defined with the buffer classes.
    void SetVertexBuffers(uint32_t startSlot, const std::vector<std::shared_ptr<VertexBuffer>>& vertexBuffers);
    void SetVertexBuffer(uint32_t slot, const std::shared_ptr<VertexBuffer>& vertexBuffer);
    void SetIndexBuffer(const std::shared_ptr<IndexBuffer>& indexBuffer);

    void SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY primitiveTopology);
    void SetViewport(const D3D12_VIEWPORT& viewport);
    void SetViewports(const std::vector<D3D12_VIEWPORT>& viewports);
    void SetScissorRect(const D3D12_RECT& scissorRect);
    void SetScissorRects(const std::vector<D3D12_RECT>& scissorRects);

    // Defined with Texture and RenderTarget.
    void SetRenderTarget(const RenderTarget& renderTarget);
    void ClearTexture(const std::shared_ptr<Texture>& texture, const float clearColor[4]);
    void ClearDepthStencilTexture(const std::shared_ptr<Texture>& texture, float depth);

    // --- Pipeline and bindings --------------------------------------------------------------
    // Defined with the pipeline-state and root-signature classes.
    void SetPipelineState(const std::shared_ptr<PipelineStateObject>& pipelineState);
    void SetGraphicsRootSignature(const std::shared_ptr<RootSignature>& rootSignature);
    void SetComputeRootSignature(const std::shared_ptr<RootSignature>& rootSignature);
    // True when `rootSignature` is the one bound. Root arguments do not outlive a change of
    // root signature, so code that uploads only what changed must upload everything otherwise.
    bool IsRootSignatureBound(RootSignature& rootSignature) const;

    // What those build on: binds a Direct3D pipeline state or root signature
    // unless it is already bound. A newly bound root signature lays out the
    // descriptor staging from `layout`; binding the same one keeps what is staged.
    void SetPipelineState(const ComPtr<ID3D12PipelineState>& pipelineState);
    void SetGraphicsRootSignature(const ComPtr<ID3D12RootSignature>& rootSignature,
                                  const DescriptorTableLayout& layout);
    void SetComputeRootSignature(const ComPtr<ID3D12RootSignature>& rootSignature, const DescriptorTableLayout& layout);

    // Defined with the view and texture classes.
    void SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset, const ShaderResourceView& srv,
                               D3D12_RESOURCE_STATES stateAfter = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                                                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                               UINT firstSubresource = 0,
                               UINT numSubresources = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    void SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                               const std::shared_ptr<Texture>& texture);
    void SetUnorderedAccessView(uint32_t rootParameterIndex, uint32_t descriptorOffset, const UnorderedAccessView& uav,
                                D3D12_RESOURCE_STATES stateAfter = D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                UINT subresource = 0);

    // What those build on: transitions `resource` (when not null; the whole
    // resource when numSubresources is ALL_SUBRESOURCES, else each of the range),
    // tracks it and stages `descriptor` at (rootParameterIndex, descriptorOffset).
    void SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                               const ComPtr<ID3D12Resource>& resource, D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                               D3D12_RESOURCE_STATES stateAfter, UINT firstSubresource = 0,
                               UINT numSubresources = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    void SetUnorderedAccessView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                const ComPtr<ID3D12Resource>& resource, D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                                D3D12_RESOURCE_STATES stateAfter = D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                UINT subresource = 0);
    // Stages descriptors without touching resource states.
    void StageDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint32_t rootParameterIndex, uint32_t offset,
                          uint32_t numDescriptors, D3D12_CPU_DESCRIPTOR_HANDLE baseDescriptor);

    // Binds `heap` for its type unless it is already bound.
    void SetDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType, ID3D12DescriptorHeap* heap);

    // --- Work ---------------------------------------------------------------------------------
    void Draw(uint32_t vertexCount, uint32_t instanceCount = 1, uint32_t startVertex = 0, uint32_t startInstance = 0);
    void DrawIndexed(uint32_t indexCount, uint32_t instanceCount = 1, uint32_t startIndex = 0, int32_t baseVertex = 0,
                     uint32_t startInstance = 0);
    void Dispatch(uint32_t numGroupsX, uint32_t numGroupsY = 1, uint32_t numGroupsZ = 1);

    // --- Lifetime -----------------------------------------------------------------------------
    // Keeps an object alive until the list is reset after its fence passed.
    void TrackResource(const ComPtr<ID3D12Object>& object);
    void TrackResource(const ComPtr<ID3D12Resource>& resource);
    void TrackResource(const Resource& resource);
    void ReleaseTrackedObjects();

    DynamicDescriptorHeap& GetDynamicDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    {
        return *dynamicDescriptorHeaps[heapType];
    }
    UploadBuffer& GetUploadBuffer() { return *uploadBuffer; }

protected:
    friend class CommandQueue;
    CommandList(Device& device, D3D12_COMMAND_LIST_TYPE type);

private:
    struct TrackedObject {
        ComPtr<ID3D12Object> object;
        // Set for resources: the key under which the global state map knows it.
        ComPtr<ID3D12Resource> resource;
    };

    void BindRootSignature(const ComPtr<ID3D12RootSignature>& rootSignature, const DescriptorTableLayout& layout,
                           bool compute);
    // Defined with texture loading. The cached texture of the name, or what `decode` gives,
    // uploaded with its mips and cached under the name.
    using TextureDecoder = std::function<HRESULT(DirectX::TexMetadata&, DirectX::ScratchImage&)>;
    std::shared_ptr<Texture> LoadCachedTexture(const std::wstring& name, const TextureDecoder& decode);
    void GenerateMips_UAV(const std::shared_ptr<Texture>& texture, bool isSRGB);
    // Before a direct list samples a resource whose mips were generated on the
    // compute queue, the direct queue waits for that work on the GPU.
    void WaitForPendingMips(ID3D12Resource* resource);
    void BindDescriptorHeaps();

    Device& device;
    D3D12_COMMAND_LIST_TYPE type;
    ComPtr<ID3D12GraphicsCommandList2> d3d12CommandList;
    ComPtr<ID3D12CommandAllocator> commandAllocator;
    std::shared_ptr<CommandList> computeCommandList;

    // Currently bound; kept alive by trackedObjects.
    ID3D12RootSignature* rootSignature = nullptr;
    ID3D12PipelineState* pipelineState = nullptr;

    std::unique_ptr<UploadBuffer> uploadBuffer;
    std::unique_ptr<ResourceStateTracker> resourceStateTracker;
    std::array<std::unique_ptr<DynamicDescriptorHeap>, D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES> dynamicDescriptorHeaps;
    std::array<ID3D12DescriptorHeap*, D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES> descriptorHeaps{};
    std::vector<TrackedObject> trackedObjects;
};
