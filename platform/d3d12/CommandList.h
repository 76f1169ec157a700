/*
 * Records D3D12 calls as Vulkan commands, holding back state that Vulkan needs only once work is
 * issued. Setters store the pipeline, root parameters, targets, viewport and vertex buffers; a
 * draw then goes through PrepareDraw, which brings that state into the command buffer, while a
 * dispatch relies on the pipeline and the compute root bindings. Reset opens a recording and Close
 * ends it, after which CommandQueue takes CommandBuffer() and, with the debug layer, ReadStates().
 * Views and descriptor tables arrive as addresses of DescriptorRecord entries, which link this
 * class to the descriptor heaps.
 */
#pragma once
// ID3D12GraphicsCommandList2 recording straight into a Vulkan command buffer.
//
// - All images stay in GENERAL layout; a barrier batch is one memory barrier.
// - Rendering (dynamic rendering) begins at the first draw after the targets
//   are set and ends before any barrier, copy, clear or dispatch.
// - A clear of a whole view waits: when the next rendering pass draws into that
//   view and covers it, the pass clears it as it begins (load op CLEAR), which a
//   tiled CPU rasteriser does per tile instead of writing the image twice; any
//   other command that could read or write images first performs it as before.
// - Root parameters are collected on the CPU and written into fresh
//   descriptor sets (from the allocator's pools) when a draw or dispatch finds
//   them changed; root constants go through the allocator's upload ring.

#include "platform/d3d12/ComObject.h"
#include "platform/d3d12/DescriptorHeap.h"
#include "platform/d3d12/ShaderReadStates.h"

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <vector>

namespace standin::d3d12 {

class CommandAllocator;
class PipelineState;
class RootSignature;
class Resource;
struct PipelineLayoutInfo;
struct PlannedBinding;

// No member here guards against concurrent calls: D3D12 leaves a command list to one thread at a
// time, and callers must keep to that.
class CommandList final : public DeviceChild<ID3D12GraphicsCommandList2> {
public:
    CommandList(Device* device, D3D12_COMMAND_LIST_TYPE type);
    ~CommandList() override;

    // CommandQueue checks this before it takes CommandBuffer(); a single list still open makes it
    // drop the whole ExecuteCommandLists call.
    bool IsClosed() const { return !recording_; }
    VkCommandBuffer CommandBuffer() const { return cmd_; }
    // With the debug layer: the buffers the list's shaders read and the transitions it records.
    const ShaderReadStates& ReadStates() const { return readStates_; }

    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return type_; }
    // Vulkan does not let a command buffer end inside a rendering pass, and a clear still waiting
    // in pendingClears_ would never reach the GPU, so both must be settled before the recording
    // ends.
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) override;
    void STDMETHODCALLTYPE ClearState(ID3D12PipelineState*) override {}
    void STDMETHODCALLTYPE DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex,
                                         UINT startInstance) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, INT baseVertex,
                                                UINT startInstance) override;
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override;
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dst, UINT64 dstOffset, ID3D12Resource* src,
                                            UINT64 srcOffset, UINT64 size) override;
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                                             const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* srcBox) override;
    void STDMETHODCALLTYPE CopyResource(ID3D12Resource* dst, ID3D12Resource* src) override;
    void STDMETHODCALLTYPE CopyTiles(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*,
                                     const D3D12_TILE_REGION_SIZE*, ID3D12Resource*, UINT64,
                                     D3D12_TILE_COPY_FLAGS) override;
    void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource* dst, UINT dstSub, ID3D12Resource* src, UINT srcSub,
                                              DXGI_FORMAT format) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT factor[4]) override;
    void STDMETHODCALLTYPE OMSetStencilRef(UINT ref) override;
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* state) override;
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override;
    void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList*) override;
    // Nothing to remember: a GPU handle is the address of its DescriptorRecord, so a table finds
    // its descriptors without knowing which heap is set.
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT, ID3D12DescriptorHeap* const*) override {}
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* signature) override;
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature* signature) override;
    // The handle fits one 64-bit root value. Entry n of the table is the record n places after the
    // one at base.
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT index, UINT data, UINT offset) override;
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT index, UINT data, UINT offset) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT index, UINT count, const void* data, UINT offset) override;
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* data,
                                                         UINT offset) override;
    void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetComputeRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetComputeRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT, UINT, const D3D12_STREAM_OUTPUT_BUFFER_VIEW*) override;
    // With singleRange, rtvs points to one handle and the other targets are the records that
    // follow it: count 3 reads records 0, 1 and 2 from there. Without it, rtvs holds one handle
    // per target.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* rtvs, BOOL singleRange,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* dsv) override;
    // The flags choose depth, stencil or both. With numRects of 0 the clear covers the whole view
    // and may wait for the next pass; with rectangles it touches only part of the view and cannot
    // become a load op.
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE dsv, D3D12_CLEAR_FLAGS flags, FLOAT depth,
                                                 UINT8 stencil, UINT numRects, const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4], UINT numRects,
                                                 const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                                        ID3D12Resource*, const UINT[4], UINT,
                                                        const D3D12_RECT*) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                                         ID3D12Resource*, const FLOAT[4], UINT,
                                                         const D3D12_RECT*) override;
    // Ignoring the call is valid, since a discard only permits the contents to become undefined
    // and keeping them satisfies that.
    void STDMETHODCALLTYPE DiscardResource(ID3D12Resource*, const D3D12_DISCARD_REGION*) override {}
    void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT) override;
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT) override;
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT, UINT, ID3D12Resource*,
                                            UINT64) override;
    void STDMETHODCALLTYPE SetPredication(ID3D12Resource*, UINT64, D3D12_PREDICATION_OP) override;
    // Markers and events only annotate a capture, so dropping them does not change what the list
    // renders.
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature*, UINT, ID3D12Resource*, UINT64, ID3D12Resource*,
                                           UINT64) override;
    void STDMETHODCALLTYPE AtomicCopyBufferUINT(ID3D12Resource*, UINT64, ID3D12Resource*, UINT64, UINT,
                                                ID3D12Resource* const*, const D3D12_SUBRESOURCE_RANGE_UINT64*) override;
    void STDMETHODCALLTYPE AtomicCopyBufferUINT64(ID3D12Resource*, UINT64, ID3D12Resource*, UINT64, UINT,
                                                  ID3D12Resource* const*,
                                                  const D3D12_SUBRESOURCE_RANGE_UINT64*) override;
    void STDMETHODCALLTYPE OMSetDepthBounds(FLOAT, FLOAT) override;
    void STDMETHODCALLTYPE SetSamplePositions(UINT, UINT, D3D12_SAMPLE_POSITION*) override;
    void STDMETHODCALLTYPE ResolveSubresourceRegion(ID3D12Resource*, UINT, UINT, UINT, ID3D12Resource*, UINT,
                                                    D3D12_RECT*, DXGI_FORMAT, D3D12_RESOLVE_MODE) override;
    void STDMETHODCALLTYPE SetViewInstanceMask(UINT) override;
    void STDMETHODCALLTYPE WriteBufferImmediate(UINT, const D3D12_WRITEBUFFERIMMEDIATE_PARAMETER*,
                                                const D3D12_WRITEBUFFERIMMEDIATE_MODE*) override;

protected:
    bool Implements(REFIID riid) const override;

private:
    // Root state of one bind point. Graphics and compute each have their own, as D3D12 keeps the
    // two root signatures and their parameters apart.
    struct RootBindings {
        RootSignature* signature = nullptr;
        // A D3D12 root signature is limited to 64 DWORDs and a table costs one, so even a
        // signature made of tables alone fits these 64 slots.
        std::array<uint64_t, 64> values{}; // table handle or GPU virtual address per parameter
        // One array shared by the root constants of all parameters, unlike values, which has a
        // slot for each parameter.
        std::vector<uint32_t> constants;
        // Starts true so that the first draw or dispatch writes its descriptor sets even if no
        // parameter was changed before it.
        bool dirty = true;
        const PipelineLayoutInfo* boundLayout = nullptr;
    };
    // D3D12 names a vertex buffer by GPU address, while Vulkan binds a buffer handle and an
    // offset; this keeps the translated form. The stride comes with the view in D3D12, not with
    // the pipeline.
    struct VertexBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0, size = 0, stride = 0;
    };
    // A recorded clear of a whole view that has not been performed yet.
    struct PendingClear {
        // A copy of the record, not its handle, so the application may overwrite the descriptor
        // while the clear still waits.
        DescriptorRecord view;
        // Depth and stencil can be cleared separately, so a waiting clear of depth alone must
        // leave stencil untouched.
        VkImageAspectFlags aspects;
        // A union: the aspects decide whether the color or the depth and stencil member is the
        // valid one.
        VkClearValue value;
    };

    bool Recording(const char* call);
    // Vulkan forbids copies, image clears and dispatches inside a rendering pass, so this has to
    // come before any of them is recorded.
    void EndRendering();
    // Clears that the pass cannot take over must be performed before it begins, because image
    // clear commands are not allowed inside it. The others become load ops of its attachments.
    bool BeginRendering();
    void FullBarrier();
    void SetRootSignature(RootBindings& root, ID3D12RootSignature* signature);
    void SetRootValue(RootBindings& root, UINT index, uint64_t value, const char* call);
    void SetConstants(RootBindings& root, UINT index, UINT count, const void* data, UINT offset, const char* call);
    // Changed parameters need fresh sets, because updating a set that earlier commands in this
    // buffer have bound would invalidate the recording.
    bool FlushRoot(RootBindings& root, VkPipelineBindPoint bindPoint, const char* call);
    // With the debug layer: notes the buffers the pipeline's shaders read through shader
    // resource views and the states their stages need (ShaderReadStates.cpp).
    void CheckShaderReads(const RootBindings& root, const char* call);
    void ClearViewRects(const DescriptorRecord& r, VkImageAspectFlags aspects, const VkClearValue& value, UINT numRects,
                        const D3D12_RECT* rects);
    // The same extent serves the attachments and the test for waiting clears, so a clear is judged
    // against the area the pass really covers.
    VkExtent3D RenderExtent() const;
    VkRenderingAttachmentInfo Attachment(const DescriptorRecord& r, VkImageAspectFlags aspects,
                                         const VkExtent3D& extent) const;
    static VkImageAspectFlags DepthStencilAspects(const DescriptorRecord& r);
    // Example: a clear of a 1024x1024 view waits and the next pass covers only 512x512. A load op
    // would clear just a quarter of the view, so the clear has to be performed on its own first.
    static bool ClearsAttachment(const PendingClear& clear, const DescriptorRecord& attachment,
                                 VkImageAspectFlags aspects, const VkExtent3D& extent);
    // Looks from an attachment to its waiting clear; null means there is none to take over. The
    // result points into pendingClears_, so it must not be kept across a change to that vector.
    const PendingClear* TakenOverClear(const DescriptorRecord& attachment, VkImageAspectFlags aspects,
                                       const VkExtent3D& extent) const;
    // The opposite question to TakenOverClear: whether some target of the coming pass absorbs this
    // clear.
    bool TakenOver(const PendingClear& clear, const VkExtent3D& extent) const;
    void DeferClear(const DescriptorRecord& view, VkImageAspectFlags aspects, const VkClearValue& value);
    // Performs the pending clears; with the extent of a pass about to begin, those the
    // pass takes over stay pending.
    void PerformPendingClears(const VkExtent3D* passExtent = nullptr);
    bool CheckRootState(const RootBindings& root, VkPipelineBindPoint bindPoint, const char* call);
    void PrepareWriteScratch(const PipelineLayoutInfo& layout);
    // Each flush needs its own copy in the ring: the GPU reads the constants after recording is
    // over, so two draws sharing one copy would both see the later values.
    bool WriteRootConstants(const RootBindings& root, const PlannedBinding& b);
    // The root value is a bare address, but Vulkan needs a buffer and an offset: 0x10400 inside a
    // buffer that starts at 0x10000 becomes offset 0x400.
    void WriteRootDescriptor(const RootBindings& root, const PlannedBinding& b, const char* call);
    bool WriteTableDescriptors(const RootBindings& root, const PlannedBinding& b, const char* call);
    bool PrepareDraw(const char* call);
    // Subresources are numbered as mip + layer * mipCount: with 5 mips, number 7 is mip 2 of layer
    // 1.
    void CopyImageToImage(Resource* dst, uint32_t dstSub, VkOffset3D dstOffset, Resource* src, uint32_t srcSub,
                          VkOffset3D srcOffset, VkExtent3D extent);
    void ReportOnce(const std::string& text);

    D3D12_COMMAND_LIST_TYPE type_;
    // The descriptor sets and root constants of this list live in the allocator, so it may be
    // reset only after the GPU has finished with the list.
    CommandAllocator* allocator_ = nullptr;
    VkCommandBuffer cmd_ = VK_NULL_HANDLE;
    bool recording_ = false;

    // One slot for both kinds of pipeline, as in D3D12, although the root bindings are kept twice.
    PipelineState* pipeline_ = nullptr;
    RootBindings graphics_, compute_;

    // Copies of the records, so rewriting a heap slot after OMSetRenderTargets does not change the
    // bound targets.
    std::array<DescriptorRecord, 8> renderTargets_{};
    uint32_t renderTargetCount_ = 0;
    DescriptorRecord depthStencil_{};
    bool hasDepthStencil_ = false;
    bool rendering_ = false;
    bool renderedSinceBarrier_ = false;
    VkExtent2D renderArea_{};

    D3D12_VIEWPORT viewport_{};
    // Tells a viewport set by the application from the zero-filled initial one, which would draw
    // nothing.
    bool viewportSet_ = false;
    // Unset means no clipping. The width is 0x7FFFFFFF - 0, the largest for which offset plus
    // extent still fits a signed 32-bit value, as Vulkan requires.
    D3D12_RECT scissor_{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    // Starts true because a new command buffer inherits no dynamic state.
    bool dynamicDirty_ = true;
    D3D12_PRIMITIVE_TOPOLOGY topology_ = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    std::array<VertexBuffer, 16> vertexBuffers_{};
    uint32_t vertexBufferCount_ = 0;
    bool vertexBuffersDirty_ = false;
    const PipelineState* vertexBuffersPipeline_ = nullptr; // pipeline the buffers were last bound for
    bool errorReported_ = false;

    std::vector<PendingClear> pendingClears_;
    // Read by the queue after Close, so it has to keep its contents until the list is recorded
    // again.
    ShaderReadStates readStates_;

    // VkWriteDescriptorSet refers to image and buffer infos by pointer, so these arrays must not
    // reallocate between filling a write and vkUpdateDescriptorSets.
    std::vector<VkDescriptorImageInfo> scratchImages_;
    std::vector<VkDescriptorBufferInfo> scratchBuffers_;
    std::vector<VkWriteDescriptorSet> scratchWrites_;
    std::vector<VkDescriptorSet> scratchSets_;
};

} // namespace standin::d3d12
