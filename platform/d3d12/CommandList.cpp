/*
 * Records Direct3D 12 calls into a Vulkan command buffer between Reset and Close. Setters for
 * targets, viewport, vertex buffers and root arguments only store state, which PrepareDraw turns
 * into commands at the next draw. A rendering pass opens with a draw and ends at whatever cannot
 * run inside it: copies, dispatches, barriers, clears or new targets. Clears of whole views wait
 * in pendingClears_ so that the next pass can do them as it loads its attachments. Every command
 * here uses images in the GENERAL layout, so synchronisation needs memory barriers but no layout
 * transitions.
 */
#include "platform/d3d12/CommandList.h"

#include "platform/d3d12/CommandAllocator.h"
#include "platform/d3d12/Device.h"
#include "platform/d3d12/PipelineState.h"
#include "platform/d3d12/Resource.h"
#include "platform/d3d12/RootSignature.h"
#include "platform/d3d12/Runtime.h"
#include "platform/d3d12/VulkanEnums.h"

#include <algorithm>
#include <cstring>

namespace standin::d3d12 {
namespace {

struct Subresource {
    uint32_t mip;
    uint32_t layer;
};

// D3D12 numbers subresources by mip, then layer, then plane. With 3 mips and 2 layers, index 4 is
// mip 1 of layer 1 (4 % 3 and 4 / 3). Index 7 lies in the second plane: the modulo over the layers
// drops the plane and gives mip 1 of layer 0.
Subresource Split(const Resource* r, uint32_t index)
{
    return {index % r->MipLevels(), (index / r->MipLevels()) % r->ArrayLayers()};
}

VkImageAspectFlags CopyAspect(const Resource* r)
{
    // Copies address one plane; depth/stencil formats copy their depth.
    return r->Format().depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Cuts a copy down to the texels between the offset and the mip's edge, axis by axis. Wanting 64
// texels at offset 100 of a mip 128 wide leaves 28. An offset at or past the edge gives 0; without
// that test the unsigned subtraction would wrap to a huge size. Offsets are expected to be zero or
// more.
VkExtent3D ClampExtent(VkExtent3D want, VkOffset3D at, VkExtent3D mip)
{
    auto clamp = [](uint32_t w, int32_t o, uint32_t m) {
        return o >= static_cast<int32_t>(m) ? 0u : std::min(w, m - static_cast<uint32_t>(o));
    };
    return {clamp(want.width, at.x, mip.width), clamp(want.height, at.y, mip.height),
            clamp(want.depth, at.z, mip.depth)};
}

} // namespace

CommandList::CommandList(Device* device, D3D12_COMMAND_LIST_TYPE type)
    : DeviceChild("ID3D12GraphicsCommandList", device)
    , type_(type)
{}

CommandList::~CommandList()
{
    // A list destroyed in the middle of a recording ends its command buffer first, while the
    // reference taken in Reset still keeps the allocator, and with it the command pool, alive.
    if (recording_)
        vkEndCommandBuffer(cmd_);
    if (allocator_)
        allocator_->Release();
}

// QueryInterface accepts IUnknown itself and asks here about every other id. An interface version
// may be listed only when this class overrides its methods, because the caller goes on to call
// them through the returned pointer.
bool CommandList::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12GraphicsCommandList2, ID3D12GraphicsCommandList1, ID3D12GraphicsCommandList,
                      ID3D12CommandList, ID3D12DeviceChild, ID3D12Object>(riid);
}

// Keeps a problem that repeats with every draw from flooding the log. The flag is shared by all
// callers and cleared by Reset, so after the first report a different problem in the same
// recording stays quiet too.
void CommandList::ReportOnce(const std::string& text)
{
    if (errorReported_)
        return;
    errorReported_ = true;
    ReportError(text);
}

// Guard at the head of the recording calls: once the list is closed, cmd_ must not receive
// commands. The misused call is named and reported each time, not once per recording.
bool CommandList::Recording(const char* call)
{
    if (recording_)
        return true;
    ReportError(std::string(call) + ": the command list is closed");
    return false;
}

// Starts a new recording in a command buffer taken from the allocator. Bindings, targets and
// pipeline of the previous recording do not carry over, since a new Vulkan command buffer inherits
// none of them; the application sets them again, apart from the pipeline it may pass here.
HRESULT CommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state)
{
    if (!allocator)
        return E_INVALIDARG;
    if (recording_) {
        ReportError("Reset: the command list is still recording; call Close first");
        return E_FAIL;
    }
    // The new reference is taken before the old one is released: when the same allocator comes
    // again and the list held its last reference, the other order would destroy it.
    allocator->AddRef();
    if (allocator_)
        allocator_->Release();
    allocator_ = static_cast<CommandAllocator*>(allocator);
    cmd_ = allocator_->AcquireCommandBuffer();
    // recording_ is still false here, so after this failure the recording calls report a closed
    // list instead of using a null command buffer.
    if (!cmd_)
        return E_OUTOFMEMORY;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd_, &begin);
    recording_ = true;

    pipeline_ = nullptr;
    graphics_ = RootBindings{};
    compute_ = RootBindings{};
    renderTargetCount_ = 0;
    hasDepthStencil_ = false;
    rendering_ = false;
    renderedSinceBarrier_ = false;
    viewportSet_ = false;
    // Stands for no scissor at all: PrepareDraw cuts this huge rectangle down to the render area.
    scissor_ = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    dynamicDirty_ = true;
    topology_ = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    vertexBuffers_ = {};
    vertexBufferCount_ = 0;
    vertexBuffersDirty_ = false;
    // No pipeline equals null, so the first draw with vertex input binds its buffers even if the
    // pipeline is the one last used before this Reset.
    vertexBuffersPipeline_ = nullptr;
    errorReported_ = false;
    pendingClears_.clear();
    readStates_.Reset();
    // Has to come after recording_ is set and pipeline_ is cleared: SetPipelineState refuses a
    // closed list, and its result would otherwise be wiped.
    if (state)
        SetPipelineState(state);
    return S_OK;
}

HRESULT CommandList::Close()
{
    if (!recording_) {
        ReportError("Close: the command list is not recording");
        return E_FAIL;
    }
    // The pass ends first because image clears and the barrier below are not allowed inside one.
    // The clears that no later pass took over are recorded next, so that a list which only clears
    // its targets still does so.
    EndRendering();
    PerformPendingClears();
    // Make GPU writes visible to CPU reads of readback memory after the fence.
    VkMemoryBarrier2 host{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    host.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    host.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &host;
    vkCmdPipelineBarrier2(cmd_, &dep);
    recording_ = false;
    // Vulkan's recording commands return nothing; a failure during recording, such as running out
    // of memory, comes out here.
    return vkEndCommandBuffer(cmd_) == VK_SUCCESS ? S_OK : E_FAIL;
}

// --- barriers and render passes ----------------------------------------------------------

void CommandList::FullBarrier()
{
    // Orders everything recorded so far before everything that follows and makes its writes
    // visible, whatever the resource. Nobody has to track which resource was used how, at the
    // price of waiting for all earlier work. It must be recorded outside a pass, so callers end
    // the open one first or have not begun one.
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(cmd_, &dep);
    // The writes of earlier passes are ordered from here on, so BeginRendering need not add a
    // barrier for them.
    renderedSinceBarrier_ = false;
}

void CommandList::EndRendering()
{
    // Calls with no open pass do nothing, which lets any command that cannot run inside a pass
    // call this without asking first.
    if (!rendering_)
        return;
    vkCmdEndRendering(cmd_);
    rendering_ = false;
    // Tells the next BeginRendering that attachment writes of this pass are not yet ordered
    // against what it will load.
    renderedSinceBarrier_ = true;
}

// The extent every attachment of the pass covers (width, height, layers); width is
// UINT32_MAX when no attachment has a view.
VkExtent3D CommandList::RenderExtent() const
{
    // Starting from the largest value makes the first view set the size and later ones shrink it:
    // a 1920x1080 colour target with a 1024x1024 depth view gives 1024x1024.
    VkExtent3D extent{UINT32_MAX, UINT32_MAX, UINT32_MAX};
    const auto cover = [&](const DescriptorRecord& r) {
        extent = {std::min(extent.width, r.width), std::min(extent.height, r.height),
                  std::min(extent.depth, r.layerCount)};
    };
    for (uint32_t i = 0; i < renderTargetCount_; ++i) {
        if (renderTargets_[i].view)
            cover(renderTargets_[i]);
    }
    if (hasDepthStencil_)
        cover(depthStencil_);
    return extent;
}

// Opens the pass for the stored targets, just before a draw needs it. The order is fixed: clears
// the pass cannot absorb are recorded, then the barrier, then the attachments are built from the
// clears still pending. False means there is nothing to draw into, and the caller drops the draw.
bool CommandList::BeginRendering()
{
    if (renderTargetCount_ == 0 && !hasDepthStencil_) {
        ReportOnce("draw without render targets (OMSetRenderTargets)");
        return false;
    }
    const VkExtent3D extent = RenderExtent();
    if (extent.width == UINT32_MAX) {
        ReportOnce("draw with only null render targets");
        return false;
    }
    PerformPendingClears(&extent);
    // Targets rendered by an earlier pass of this list need their writes ordered, and so
    // do earlier accesses to the targets this pass clears as it begins.
    if (renderedSinceBarrier_ || !pendingClears_.empty())
        FullBarrier();

    VkRenderingAttachmentInfo colors[8]{};
    // A slot without a view stays in the array as a null attachment, which Vulkan ignores, so the
    // targets after it keep the output numbers the shader uses.
    for (uint32_t i = 0; i < renderTargetCount_; ++i)
        colors[i] = Attachment(renderTargets_[i], VK_IMAGE_ASPECT_COLOR_BIT, extent);
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    bool stencil = false;
    if (hasDepthStencil_) {
        depth = Attachment(depthStencil_, DepthStencilAspects(depthStencil_), extent);
        stencil = depthStencil_.resource && depthStencil_.resource->Format().stencil;
    }
    // Only now, when the attachments have copied their clear values, may the absorbed clears go.
    // Emptied earlier, they would be lost and the targets loaded with old contents; left in, they
    // would be performed a second time.
    pendingClears_.clear();

    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {extent.width, extent.height}};
    info.layerCount = std::max(1u, extent.depth);
    info.colorAttachmentCount = renderTargetCount_;
    info.pColorAttachments = colors;
    // Depth and stencil share one attachment record, since both live in the same view and one
    // clear value carries both parts.
    info.pDepthAttachment = hasDepthStencil_ ? &depth : nullptr;
    info.pStencilAttachment = stencil ? &depth : nullptr;
    vkCmdBeginRendering(cmd_, &info);
    rendering_ = true;
    renderArea_ = {extent.width, extent.height};
    // The scissor, and the viewport when none was set, are derived from the render area, so the
    // next draw works them out again.
    dynamicDirty_ = true;
    return true;
}

// One attachment of the pass: loaded, or cleared when a pending clear of the view is
// taken over.
VkRenderingAttachmentInfo CommandList::Attachment(const DescriptorRecord& r, VkImageAspectFlags aspects,
                                                  const VkExtent3D& extent) const
{
    VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    attachment.imageView = r.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    // Contents are loaded and stored by default because a copy, dispatch or barrier may split one
    // series of draws over several passes; what the earlier pass drew has to be there when the
    // next one goes on.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (const PendingClear* clear = TakenOverClear(r, aspects, extent)) {
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.clearValue = clear->value;
    }
    return attachment;
}

// --- deferred clears ------------------------------------------------------------------------

VkImageAspectFlags CommandList::DepthStencilAspects(const DescriptorRecord& r)
{
    // Stays 0 for a record without a resource. That matches no pending clear, as each of those
    // carries at least one aspect.
    VkImageAspectFlags aspects = 0;
    if (r.resource && r.resource->Format().depth)
        aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (r.resource && r.resource->Format().stencil)
        aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspects;
}

namespace {
bool SameView(const DescriptorRecord& a, const DescriptorRecord& b)
{
    // Compares what the views cover, not where their descriptors lie, so two descriptors of the
    // same mip and layers count as the same view.
    return a.resource == b.resource && a.mip == b.mip && a.baseLayer == b.baseLayer && a.layerCount == b.layerCount;
}
} // namespace

// A pass can perform the clear as the load of this attachment when it clears the same
// view, all of its aspects, and the render area covers the view entirely.
bool CommandList::ClearsAttachment(const PendingClear& clear, const DescriptorRecord& attachment,
                                   VkImageAspectFlags aspects, const VkExtent3D& extent)
{
    // A clear on load fills only the render area: with a 512x512 depth view bound, the clear of a
    // 1024x1024 colour target is not absorbed and becomes an image clear. The aspects must be
    // equal as well. A depth-only clear of a view that has stencil does not match, because depth
    // and stencil share one attachment and the stencil would be cleared with it.
    return attachment.view && attachment.width == extent.width && attachment.height == extent.height &&
           attachment.layerCount == extent.depth && SameView(clear.view, attachment) && clear.aspects == aspects;
}

// At most one clear is pending per view and aspects (DeferClear keeps the later one).
const CommandList::PendingClear* CommandList::TakenOverClear(const DescriptorRecord& attachment,
                                                             VkImageAspectFlags aspects, const VkExtent3D& extent) const
{
    for (const PendingClear& clear : pendingClears_) {
        if (ClearsAttachment(clear, attachment, aspects, extent))
            return &clear;
    }
    return nullptr;
}

bool CommandList::TakenOver(const PendingClear& clear, const VkExtent3D& extent) const
{
    // Asks the question of TakenOverClear from the clear's side: does any bound target absorb it?
    // Both go through ClearsAttachment with the same aspects and extent, so a clear kept pending
    // here is one that Attachment will find.
    for (uint32_t i = 0; i < renderTargetCount_; ++i) {
        if (ClearsAttachment(clear, renderTargets_[i], VK_IMAGE_ASPECT_COLOR_BIT, extent))
            return true;
    }
    return hasDepthStencil_ && ClearsAttachment(clear, depthStencil_, DepthStencilAspects(depthStencil_), extent);
}

// Notes the clear instead of recording it. The view record is copied, so the application may reuse
// the descriptor at once. Clearing the same view and aspects twice before anything uses them costs
// one clear.
void CommandList::DeferClear(const DescriptorRecord& view, VkImageAspectFlags aspects, const VkClearValue& value)
{
    for (PendingClear& pending : pendingClears_) {
        if (SameView(pending.view, view) && pending.aspects == aspects) {
            pending.value = value; // the later clear wins
            return;
        }
    }
    pendingClears_.push_back({view, aspects, value});
}

// Records the pending clears as image clears, ordered after everything recorded before and
// before everything after; with a pass about to begin, those it takes over stay pending.
void CommandList::PerformPendingClears(const VkExtent3D* passExtent)
{
    // Without an extent nothing is kept: a copy, a dispatch or Close needs every clear carried out
    // now.
    const auto keep = [&](const PendingClear& clear) { return passExtent && TakenOver(clear, *passExtent); };
    // This also holds for an empty list, so the many calls with nothing pending record no
    // barriers.
    if (std::all_of(pendingClears_.begin(), pendingClears_.end(), keep))
        return;
    FullBarrier();
    for (const PendingClear& clear : pendingClears_) {
        if (keep(clear))
            continue;
        const DescriptorRecord& r = clear.view;
        const VkImageSubresourceRange range{clear.aspects, r.mip, 1, r.baseLayer, r.layerCount};
        if (clear.aspects & VK_IMAGE_ASPECT_COLOR_BIT)
            vkCmdClearColorImage(cmd_, r.resource->Image(), VK_IMAGE_LAYOUT_GENERAL, &clear.value.color, 1, &range);
        else
            vkCmdClearDepthStencilImage(cmd_, r.resource->Image(), VK_IMAGE_LAYOUT_GENERAL, &clear.value.depthStencil,
                                        1, &range);
    }
    FullBarrier();
    // What remains is exactly what the coming pass absorbs; BeginRendering empties the list after
    // building its attachments.
    pendingClears_.erase(std::remove_if(pendingClears_.begin(), pendingClears_.end(),
                                        [&](const PendingClear& clear) { return !keep(clear); }),
                         pendingClears_.end());
}

void CommandList::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers)
{
    if (!Recording("ResourceBarrier") || count == 0 || !barriers)
        return;
    // One full barrier serves the whole batch, and the states named in it play no part in the
    // Vulkan commands. Pending clears stay deferred across it; the next pass, dispatch or texture
    // copy carries them out.
    EndRendering();
    FullBarrier();
    if (!DebugLayerEnabled())
        return;
    // Runs only under the debug layer, which notes the state each buffer moves to, keyed by its
    // GPU address. Textures and other barrier types are passed over.
    for (UINT i = 0; i < count; ++i) {
        const D3D12_RESOURCE_BARRIER& barrier = barriers[i];
        if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION || !barrier.Transition.pResource)
            continue;
        if (auto* resource = static_cast<Resource*>(barrier.Transition.pResource); resource->IsBuffer())
            readStates_.Transition(resource->GetGPUVirtualAddress(), barrier.Transition.StateAfter);
    }
}

// --- output merger and rasteriser state --------------------------------------------------

void CommandList::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* rtvs, BOOL singleRange,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* dsv)
{
    if (!Recording("OMSetRenderTargets"))
        return;
    if (count > 8) {
        ReportError("OMSetRenderTargets: more than 8 render targets");
        return;
    }
    // Ends the pass drawn with the old targets. The new ones are only stored, and their pass opens
    // at the next draw, which leaves room for clears in between to be absorbed by it.
    EndRendering();
    renderTargetCount_ = count;
    for (UINT i = 0; i < count; ++i) {
        // With singleRange the first handle starts a run of adjacent records: target 2 is read at
        // rtvs[0].ptr + 2 * sizeof(DescriptorRecord). The record is copied, so the application may
        // overwrite the descriptor afterwards.
        size_t handle = singleRange ? rtvs[0].ptr + i * sizeof(DescriptorRecord) : rtvs[i].ptr;
        renderTargets_[i] = handle ? *RecordAt(handle) : DescriptorRecord{};
        // A handle to another kind of view empties the slot but does not remove it, so the targets
        // behind it keep their numbers.
        if (renderTargets_[i].kind != DescriptorRecord::Kind::RenderTarget)
            renderTargets_[i] = DescriptorRecord{};
    }
    hasDepthStencil_ = dsv && dsv->ptr;
    if (hasDepthStencil_) {
        depthStencil_ = *RecordAt(dsv->ptr);
        if (depthStencil_.kind != DescriptorRecord::Kind::DepthStencil) {
            ReportError("OMSetRenderTargets: the depth-stencil handle holds no depth-stencil view");
            hasDepthStencil_ = false;
        }
    }
}

void CommandList::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports)
{
    if (!Recording("RSSetViewports") || count == 0 || !viewports)
        return;
    // Only the first viewport counts. It is stored as given, because PrepareDraw flips it for
    // Vulkan and needs to know whether one was set at all.
    viewport_ = viewports[0];
    viewportSet_ = true;
    dynamicDirty_ = true;
}

void CommandList::RSSetScissorRects(UINT count, const D3D12_RECT* rects)
{
    if (!Recording("RSSetScissorRects") || count == 0 || !rects)
        return;
    scissor_ = rects[0];
    dynamicDirty_ = true;
}

void CommandList::OMSetBlendFactor(const FLOAT factor[4])
{
    if (!Recording("OMSetBlendFactor"))
        return;
    const float ones[4] = {1, 1, 1, 1};
    // A null factor means 1 for every channel, as in D3D12. The value is recorded at once, since
    // blend constants do not depend on the pass or its render area.
    vkCmdSetBlendConstants(cmd_, factor ? factor : ones);
}

void CommandList::OMSetStencilRef(UINT ref)
{
    if (!Recording("OMSetStencilRef"))
        return;
    vkCmdSetStencilReference(cmd_, VK_STENCIL_FACE_FRONT_AND_BACK, ref);
}

void CommandList::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology)
{
    topology_ = topology;
    dynamicDirty_ = true;
}

void CommandList::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view)
{
    if (!Recording("IASetIndexBuffer") || !view)
        return;
    BufferLocation location;
    // Vulkan binds a buffer handle with an offset, so the GPU address is looked up among the
    // device's buffers. An address outside them all is refused and the previous index buffer stays
    // bound.
    if (!Owner()->Addresses().Find(view->BufferLocation, location) || location.offset >= location.size) {
        ReportError("IASetIndexBuffer: the address is not inside a buffer");
        return;
    }
    if (view->Format != DXGI_FORMAT_R16_UINT && view->Format != DXGI_FORMAT_R32_UINT) {
        ReportError(std::string("IASetIndexBuffer: index format ") + FormatName(view->Format) + " is not supported");
        return;
    }
    // Recorded straight away: unlike vertex buffers with their strides, an index buffer binding
    // holds whichever pipeline is set later.
    vkCmdBindIndexBuffer(cmd_, location.buffer, location.offset,
                         view->Format == DXGI_FORMAT_R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
}

void CommandList::IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views)
{
    if (!Recording("IASetVertexBuffers"))
        return;
    if (start + count > vertexBuffers_.size()) {
        ReportError("IASetVertexBuffers: slot out of range");
        return;
    }
    // Binding itself waits for PrepareDraw. A null view array, a zero address or one outside every
    // buffer puts an empty slot in place of the previous buffer.
    for (UINT i = 0; i < count; ++i) {
        VertexBuffer vb;
        BufferLocation location;
        if (views && views[i].BufferLocation && Owner()->Addresses().Find(views[i].BufferLocation, location) &&
            location.offset < location.size) {
            vb.buffer = location.buffer;
            vb.offset = location.offset;
            // A view may claim more than the buffer holds: 4096 bytes claimed at offset 1024 of a
            // 4096-byte buffer are cut to 3072.
            vb.size = std::min<uint64_t>(views[i].SizeInBytes, location.size - location.offset);
            vb.stride = views[i].StrideInBytes;
        }
        vertexBuffers_[start + i] = vb;
    }
    // Grows only, until Reset, so that a rebind covers every slot used in this recording,
    // including slots emptied since.
    vertexBufferCount_ = std::max(vertexBufferCount_, start + count);
    vertexBuffersDirty_ = true;
}

// --- pipeline and root parameters --------------------------------------------------------

void CommandList::SetPipelineState(ID3D12PipelineState* state)
{
    if (!Recording("SetPipelineState") || !state)
        return;
    // Held without a reference, so the application keeps the pipeline alive while the list uses
    // it. This one slot serves draws and dispatches alike; CheckRootState refuses a draw while a
    // compute pipeline is in it, and the reverse.
    pipeline_ = static_cast<PipelineState*>(state);
    vkCmdBindPipeline(cmd_, pipeline_->IsCompute() ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS,
                      pipeline_->Pipeline());
}

void CommandList::SetRootSignature(RootBindings& root, ID3D12RootSignature* signature)
{
    // Arguments of the previous signature are dropped, because a parameter index has meaning only
    // within its own signature. The constants are sized for the new one and start at zero, so
    // values never set read as 0 in the shader.
    root = RootBindings{};
    root.signature = static_cast<RootSignature*>(signature);
    if (root.signature)
        root.constants.assign(root.signature->ConstantDwords(), 0);
}

void CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature)
{
    if (Recording("SetGraphicsRootSignature"))
        SetRootSignature(graphics_, signature);
}
void CommandList::SetComputeRootSignature(ID3D12RootSignature* signature)
{
    if (Recording("SetComputeRootSignature"))
        SetRootSignature(compute_, signature);
}

void CommandList::SetRootValue(RootBindings& root, UINT index, uint64_t value, const char* call)
{
    if (!Recording(call))
        return;
    if (!root.signature || index >= root.signature->Description().parameters.size()) {
        ReportError(std::string(call) + ": root parameter " + std::to_string(index) +
                    " does not exist in the bound root signature");
        return;
    }
    // The same store takes descriptor handles for tables and GPU addresses for root buffers. The
    // kind is not looked at here; FlushRoot reads the value according to the source of the binding
    // that uses it.
    root.values[index] = value;
    root.dirty = true;
}

void CommandList::SetConstants(RootBindings& root, UINT index, UINT count, const void* data, UINT offset,
                               const char* call)
{
    if (!Recording(call))
        return;
    const auto* signature = root.signature;
    // Offset and count are in 32-bit values: a parameter of 8 accepts 4 values at offset 4 (8 in
    // total), but 5 values there make 9 and the call is refused without copying anything.
    if (!signature || index >= signature->Description().parameters.size() ||
        signature->Description().parameters[index].type != D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS ||
        offset + count > signature->Description().parameters[index].num32BitValues) {
        ReportError(std::string(call) + ": root parameter " + std::to_string(index) +
                    " is not a constants parameter with room for " + std::to_string(offset + count) + " values");
        return;
    }
    // All constants parameters share one array, and ConstantOffset finds where this one begins.
    // Values outside the given range keep what earlier calls wrote, so an application can update a
    // single constant.
    std::memcpy(root.constants.data() + signature->ConstantOffset(index) + offset, data, count * 4);
    root.dirty = true;
}

// This and the setters below choose the graphics or the compute bindings and pass on their own
// name for error reports. The two sets of bindings are independent: a dispatch between two draws
// leaves the arguments of the draws alone.
void CommandList::SetGraphicsRootDescriptorTable(UINT i, D3D12_GPU_DESCRIPTOR_HANDLE h)
{
    SetRootValue(graphics_, i, h.ptr, "SetGraphicsRootDescriptorTable");
}
void CommandList::SetComputeRootDescriptorTable(UINT i, D3D12_GPU_DESCRIPTOR_HANDLE h)
{
    SetRootValue(compute_, i, h.ptr, "SetComputeRootDescriptorTable");
}
void CommandList::SetGraphicsRootConstantBufferView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(graphics_, i, a, "SetGraphicsRootConstantBufferView");
}
void CommandList::SetComputeRootConstantBufferView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(compute_, i, a, "SetComputeRootConstantBufferView");
}
void CommandList::SetGraphicsRootShaderResourceView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(graphics_, i, a, "SetGraphicsRootShaderResourceView");
}
void CommandList::SetComputeRootShaderResourceView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(compute_, i, a, "SetComputeRootShaderResourceView");
}
void CommandList::SetGraphicsRootUnorderedAccessView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(graphics_, i, a, "SetGraphicsRootUnorderedAccessView");
}
void CommandList::SetComputeRootUnorderedAccessView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a)
{
    SetRootValue(compute_, i, a, "SetComputeRootUnorderedAccessView");
}
void CommandList::SetGraphicsRoot32BitConstant(UINT i, UINT data, UINT offset)
{
    // The address of the by-value parameter is enough, since SetConstants copies the data before
    // it returns.
    SetConstants(graphics_, i, 1, &data, offset, "SetGraphicsRoot32BitConstant");
}
void CommandList::SetComputeRoot32BitConstant(UINT i, UINT data, UINT offset)
{
    SetConstants(compute_, i, 1, &data, offset, "SetComputeRoot32BitConstant");
}
void CommandList::SetGraphicsRoot32BitConstants(UINT i, UINT n, const void* data, UINT offset)
{
    SetConstants(graphics_, i, n, data, offset, "SetGraphicsRoot32BitConstants");
}
void CommandList::SetComputeRoot32BitConstants(UINT i, UINT n, const void* data, UINT offset)
{
    SetConstants(compute_, i, n, data, offset, "SetComputeRoot32BitConstants");
}

// Writes the bound root parameters into new descriptor sets when they changed.
// The pipeline and the root signature a draw or dispatch needs are set and agree.
bool CommandList::CheckRootState(const RootBindings& root, VkPipelineBindPoint bindPoint, const char* call)
{
    // A missing pipeline and one of the wrong kind are treated alike. This test comes first
    // because the last one reads the pipeline's own root signature.
    if (!pipeline_ || pipeline_->IsCompute() != (bindPoint == VK_PIPELINE_BIND_POINT_COMPUTE)) {
        ReportOnce(std::string(call) + ": no matching pipeline state is set");
        return false;
    }
    if (!root.signature) {
        ReportOnce(std::string(call) + ": no root signature is set");
        return false;
    }
    // The layout's bindings name root parameters by index, and the write functions look those up
    // in the bound signature; equal counts keep the indexes in range.
    if (pipeline_->Root()->Description().parameters.size() != root.signature->Description().parameters.size()) {
        ReportOnce(std::string(call) + ": the pipeline state was created with a different root signature");
        return false;
    }
    return true;
}

// Scratch kept across draws, reserved up front for every descriptor of the layout so that
// the pointers the writes keep into it stay valid.
void CommandList::PrepareWriteScratch(const PipelineLayoutInfo& layout)
{
    size_t total = 0;
    for (const auto& set : layout.sets)
        for (const PlannedBinding& b : set)
            total += b.count;
    // Clearing keeps the capacity, so once the largest layout has been seen, later flushes
    // allocate nothing here.
    scratchImages_.clear();
    scratchBuffers_.clear();
    scratchWrites_.clear();
    scratchImages_.reserve(total);
    scratchBuffers_.reserve(total);
    scratchWrites_.reserve(total);
    scratchSets_.assign(layout.sets.size(), VK_NULL_HANDLE);
}

// Root constants travel in a uniform buffer slice of the upload ring.
bool CommandList::WriteRootConstants(const RootBindings& root, const PlannedBinding& b)
{
    const RootParameter& p = root.signature->Description().parameters[b.source.parameter];
    const uint64_t uboAlignment = std::max<uint64_t>(16, Owner()->Limits().minUniformBufferOffsetAlignment);
    // Rounds up to whole 16-byte registers: 5 constants take 20 bytes, and (20 + 15) & ~15 gives
    // 32. A fresh slice is taken for every flush, because draws recorded earlier still read theirs
    // when the GPU runs the list.
    const uint64_t size = (p.num32BitValues * 4 + 15) & ~uint64_t(15);
    UploadSlice slice = allocator_->Upload(size, uboAlignment);
    if (!slice.data)
        return false;
    // Zeroes the padding as well: in the example of 5 constants, the last 12 bytes have no value
    // of their own.
    std::memset(slice.data, 0, size);
    std::memcpy(slice.data, root.constants.data() + root.signature->ConstantOffset(b.source.parameter),
                p.num32BitValues * 4);
    scratchBuffers_.push_back({slice.buffer, slice.offset, size});
    return true;
}

// A root CBV/SRV/UAV: the buffer behind its GPU address, from there to the buffer's end.
void CommandList::WriteRootDescriptor(const RootBindings& root, const PlannedBinding& b, const char* call)
{
    const uint64_t address = root.values[b.source.parameter];
    BufferLocation at;
    // The form Vulkan prescribes for a null buffer descriptor: offset 0 and the whole size. It
    // depends on the device's nullDescriptor feature, and it is what a root parameter holding
    // address 0 gets.
    VkDescriptorBufferInfo info{VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
    if (address && Owner()->Addresses().Find(address, at) && at.offset < at.size) {
        const uint64_t rest = at.size - at.offset;
        // A root descriptor carries an address but no size, so the range runs to the end of the
        // buffer. Constant buffers are capped: with 100000 bytes left, a uniform buffer binds
        // 65536 and a storage buffer all 100000.
        info = {at.buffer, at.offset,
                b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? std::min<uint64_t>(rest, 65536) : rest};
    } else if (address) {
        ReportOnce(std::string(call) + ": root parameter " + std::to_string(b.source.parameter) +
                   " holds an address outside every buffer");
    }
    scratchBuffers_.push_back(info);
}

// The descriptors of a table range; a missing or mismatched one is written as null.
bool CommandList::WriteTableDescriptors(const RootBindings& root, const PlannedBinding& b, const char* call)
{
    using RK = DescriptorRecord::Kind;
    const uint64_t base = root.values[b.source.parameter];
    for (uint32_t i = 0; i < b.count; ++i) {
        // A table handle is the address of its first record. With tableOffset 2, descriptor 1 of
        // the range is read three records after the base. A table never set has base 0, and all
        // its descriptors count as missing.
        const DescriptorRecord* r =
            base ? RecordAt(base + (b.source.tableOffset + i) * sizeof(DescriptorRecord)) : nullptr;
        switch (b.type) {
        case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            scratchImages_.push_back(
                {VK_NULL_HANDLE, r && r->kind == RK::SampledImage ? r->view : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            break;
        case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            scratchImages_.push_back(
                {VK_NULL_HANDLE, r && r->kind == RK::StorageImage ? r->view : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            break;
        case VK_DESCRIPTOR_TYPE_SAMPLER: {
            VkSampler sampler = r && r->kind == RK::Sampler ? r->sampler : VK_NULL_HANDLE;
            // Vulkan's null descriptors do not cover samplers, so a missing one needs a real
            // object: point filtering with wrapped coordinates.
            if (!sampler)
                sampler = Owner()->GetSampler(D3D12_SAMPLER_DESC{D3D12_FILTER_MIN_MAG_MIP_POINT,
                                                                 D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                                                                 D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                                                                 D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                                                                 0,
                                                                 1,
                                                                 D3D12_COMPARISON_FUNC_NEVER,
                                                                 {0, 0, 0, 0},
                                                                 0,
                                                                 1000},
                                              false);
            scratchImages_.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            break;
        }
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: {
            const RK want = b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? RK::UniformBuffer : RK::StorageBuffer;
            // An empty range counts as missing too, since Vulkan does not accept a buffer
            // descriptor of size 0.
            if (r && r->kind == want && r->buffer && r->range)
                scratchBuffers_.push_back({r->buffer, r->offset, r->range});
            else
                scratchBuffers_.push_back({VK_NULL_HANDLE, 0, VK_WHOLE_SIZE});
            break;
        }
        default:
            // Any other descriptor type ends the flush, and the draw or dispatch is dropped.
            ReportOnce(std::string(call) + ": typed buffer views are not supported");
            return false;
        }
    }
    return true;
}

// Writes every descriptor of the pipeline's layout from the root arguments into fresh sets
// and binds them; nothing happens while neither the arguments nor the layout changed.
bool CommandList::FlushRoot(RootBindings& root, VkPipelineBindPoint bindPoint, const char* call)
{
    if (!CheckRootState(root, bindPoint, call))
        return false;
    const PipelineLayoutInfo* layout = pipeline_->Layout().get();
    // Sets stay bound when only the pipeline changes and the layout object is the same. They hold
    // the descriptors as these stood when the sets were written.
    if (!root.dirty && root.boundLayout == layout)
        return true;
    root.dirty = false;
    root.boundLayout = layout;
    if (layout->sets.empty())
        return true;

    PrepareWriteScratch(*layout);
    for (size_t s = 0; s < layout->sets.size(); ++s) {
        // New sets every time: those of earlier draws are still referenced by the command buffer
        // and must not be rewritten before the GPU has finished with them.
        scratchSets_[s] = allocator_->AllocateSet(layout->setLayouts[s]);
        if (!scratchSets_[s]) {
            ReportOnce(std::string(call) + ": out of descriptor memory");
            return false;
        }
        for (const PlannedBinding& b : layout->sets[s]) {
            using Kind = BindingSource::Kind;
            if (b.source.kind == Kind::StaticSampler)
                continue; // immutable
            VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            w.dstSet = scratchSets_[s];
            w.dstBinding = b.binding;
            w.descriptorCount = b.count;
            w.descriptorType = b.type;
            const bool isImage = b.type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE ||
                                 b.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE || b.type == VK_DESCRIPTOR_TYPE_SAMPLER;
            // Points at the next free element before the write functions fill it. The descriptors
            // they append land exactly there, and the capacity reserved by PrepareWriteScratch
            // keeps the array from moving.
            if (isImage)
                w.pImageInfo = scratchImages_.data() + scratchImages_.size();
            else
                w.pBufferInfo = scratchBuffers_.data() + scratchBuffers_.size();

            if (b.source.kind == Kind::RootConstants) {
                if (!WriteRootConstants(root, b))
                    return false;
            } else if (b.source.kind == Kind::RootDescriptor) {
                WriteRootDescriptor(root, b, call);
            } else if (!WriteTableDescriptors(root, b, call)) {
                return false;
            }
            scratchWrites_.push_back(w);
        }
    }
    // A layout made of static samplers alone has nothing to write, yet its sets still have to be
    // bound.
    if (!scratchWrites_.empty())
        vkUpdateDescriptorSets(Owner()->Vk(), static_cast<uint32_t>(scratchWrites_.size()), scratchWrites_.data(), 0,
                               nullptr);
    vkCmdBindDescriptorSets(cmd_, bindPoint, layout->layout, 0, static_cast<uint32_t>(scratchSets_.size()),
                            scratchSets_.data(), 0, nullptr);
    return true;
}

// --- draws and dispatches -----------------------------------------------------------------

bool CommandList::PrepareDraw(const char* call)
{
    // Brings the command buffer up to date with the stored state. The pass comes first, because
    // opening it fixes the render area that the viewport and scissor depend on. On false the
    // caller drops the draw; a pass already opened stays open for the next one.
    if (!Recording(call))
        return false;
    if (!rendering_ && !BeginRendering())
        return false;
    if (!FlushRoot(graphics_, VK_PIPELINE_BIND_POINT_GRAPHICS, call))
        return false;
    if (DebugLayerEnabled())
        CheckShaderReads(graphics_, call);
    if (dynamicDirty_) {
        // With no viewport set, the whole render area is used with depth from 0 to 1.
        D3D12_VIEWPORT v =
            viewportSet_ ? viewport_ : D3D12_VIEWPORT{0, 0, float(renderArea_.width), float(renderArea_.height), 0, 1};
        // Negative height: y grows downwards as in D3D12, so winding and origin match.
        VkViewport vp{v.TopLeftX, v.TopLeftY + v.Height, v.Width, -v.Height, v.MinDepth, v.MaxDepth};
        // For a viewport at 0 with height 1080 this sets y to 1080 and the height to -1080, so
        // clip-space y = 1 lands on row 0.
        vkCmdSetViewport(cmd_, 0, 1, &vp);
        // Vulkan refuses negative scissor offsets and D3D12 rectangles may have them, so both ends
        // are clamped in 64 bits. Left -10 and right 100 give offset 0 and width 100. Left 2000 in
        // an area 1920 wide gives offset 1920 and width 0, which draws nothing.
        const int64_t left = std::max<int64_t>(0, scissor_.left), top = std::max<int64_t>(0, scissor_.top);
        const int64_t right = std::min<int64_t>(scissor_.right, renderArea_.width);
        const int64_t bottom = std::min<int64_t>(scissor_.bottom, renderArea_.height);
        VkRect2D rect{{static_cast<int32_t>(std::min<int64_t>(left, renderArea_.width)),
                       static_cast<int32_t>(std::min<int64_t>(top, renderArea_.height))},
                      {static_cast<uint32_t>(std::max<int64_t>(0, right - left)),
                       static_cast<uint32_t>(std::max<int64_t>(0, bottom - top))}};
        vkCmdSetScissor(cmd_, 0, 1, &rect);
        if (VkPrimitiveTopology topology; PrimitiveTopology(topology_, topology))
            vkCmdSetPrimitiveTopology(cmd_, topology);
        else
            ReportOnce("IASetPrimitiveTopology: unsupported topology " + std::to_string(topology_));
        dynamicDirty_ = false;
    }
    // Pipelines with vertex input need their strides bound after they are set.
    const uint32_t slots = std::max(vertexBufferCount_, pipeline_->VertexSlots());
    // A pipeline without vertex input skips this and leaves the dirty flag set for the next one
    // that has it. Slots the pipeline reads but the application never filled are bound as null
    // buffers, which is why the larger of the two counts is used.
    if (pipeline_->VertexSlots() && (vertexBuffersDirty_ || vertexBuffersPipeline_ != pipeline_)) {
        VkBuffer buffers[16];
        VkDeviceSize offsets[16], sizes[16], strides[16];
        for (uint32_t i = 0; i < slots; ++i) {
            buffers[i] = vertexBuffers_[i].buffer;
            offsets[i] = vertexBuffers_[i].offset;
            sizes[i] = vertexBuffers_[i].buffer ? vertexBuffers_[i].size : VK_WHOLE_SIZE;
            strides[i] = vertexBuffers_[i].stride;
        }
        vkCmdBindVertexBuffers2(cmd_, 0, slots, buffers, offsets, sizes, strides);
        vertexBuffersDirty_ = false;
        vertexBuffersPipeline_ = pipeline_;
    }
    return true;
}

void CommandList::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance)
{
    // D3D12 draw calls return no result, so a draw that cannot be prepared is left out after its
    // report and the recording goes on.
    if (!PrepareDraw("DrawInstanced"))
        return;
    vkCmdDraw(cmd_, vertexCount, instanceCount, startVertex, startInstance);
}

void CommandList::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, INT baseVertex,
                                       UINT startInstance)
{
    if (!PrepareDraw("DrawIndexedInstanced"))
        return;
    // The arguments map one to one; baseVertex is signed and is added to each index before the
    // vertex is fetched.
    vkCmdDrawIndexed(cmd_, indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

void CommandList::Dispatch(UINT x, UINT y, UINT z)
{
    if (!Recording("Dispatch"))
        return;
    // Vulkan allows no dispatch inside a rendering pass. The shader may read or write a target
    // whose clear is still deferred, so all pending clears are carried out first. The next draw
    // opens a new pass that loads what the last one stored.
    EndRendering();
    PerformPendingClears();
    if (!FlushRoot(compute_, VK_PIPELINE_BIND_POINT_COMPUTE, "Dispatch"))
        return;
    if (DebugLayerEnabled())
        CheckShaderReads(compute_, "Dispatch");
    vkCmdDispatch(cmd_, x, y, z);
}

// --- clears ---------------------------------------------------------------------------------

// Clears the parts of one view that the rectangles cover (clipped to the view; empty ones
// are skipped): a rendering pass over that view alone, with one clear rectangle each.
void CommandList::ClearViewRects(const DescriptorRecord& r, VkImageAspectFlags aspects, const VkClearValue& value,
                                 UINT numRects, const D3D12_RECT* rects)
{
    std::vector<VkClearRect> clearRects;
    for (UINT i = 0; i < numRects; ++i) {
        // A rectangle from (-10, -10) to (50, 50) on a 100x100 view clears 0 to 50 on both axes;
        // one starting at 100 or beyond has no width left and is skipped.
        const LONG left = std::max<LONG>(rects[i].left, 0), top = std::max<LONG>(rects[i].top, 0);
        const LONG right = std::min<LONG>(rects[i].right, static_cast<LONG>(r.width));
        const LONG bottom = std::min<LONG>(rects[i].bottom, static_cast<LONG>(r.height));
        if (right <= left || bottom <= top)
            continue;
        clearRects.push_back({{{left, top}, {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}},
                              0,
                              r.layerCount});
    }
    // With every rectangle empty no pass is opened; vkCmdClearAttachments needs at least one.
    if (clearRects.empty())
        return;

    VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    attachment.imageView = r.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    // Loading keeps the pixels outside the rectangles.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {r.width, r.height}};
    info.layerCount = std::max(1u, r.layerCount);
    if (aspects & VK_IMAGE_ASPECT_COLOR_BIT) {
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &attachment;
    } else {
        // A depth-stencil view is both attachments when its format has both aspects.
        const FormatInfo& format = r.resource->Format();
        info.pDepthAttachment = format.depth ? &attachment : nullptr;
        info.pStencilAttachment = format.stencil ? &attachment : nullptr;
    }
    const VkClearAttachment clear{aspects, 0, value};
    // This pass bypasses rendering_, so callers must have ended the list's own pass before. The
    // barriers that order it against other work are theirs as well.
    vkCmdBeginRendering(cmd_, &info);
    vkCmdClearAttachments(cmd_, 1, &clear, static_cast<uint32_t>(clearRects.size()), clearRects.data());
    vkCmdEndRendering(cmd_);
}

void CommandList::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4], UINT numRects,
                                        const D3D12_RECT* rects)
{
    if (!Recording("ClearRenderTargetView"))
        return;
    const DescriptorRecord* r = rtv.ptr ? RecordAt(rtv.ptr) : nullptr;
    if (!r || r->kind != DescriptorRecord::Kind::RenderTarget || !r->resource) {
        ReportError("ClearRenderTargetView: the handle holds no render target view");
        return;
    }
    EndRendering();
    VkClearValue clear{};
    // Integer formats take the numbers themselves: 1.0f has to arrive as 1, whereas its bits
    // copied unchanged would be 0x3F800000.
    if (r->resource->Format().integer)
        for (int i = 0; i < 4; ++i)
            clear.color.uint32[i] = static_cast<uint32_t>(color[i]);
    else
        std::memcpy(clear.color.float32, color, sizeof(clear.color.float32));
    if (numRects && rects) {
        // Rectangles cannot be deferred, as a load clear covers the whole view. Earlier clears
        // still pending go first; performed later, they would wipe out what is cleared here.
        PerformPendingClears();
        FullBarrier();
        ClearViewRects(*r, VK_IMAGE_ASPECT_COLOR_BIT, clear, numRects, rects);
        FullBarrier();
    } else {
        DeferClear(*r, VK_IMAGE_ASPECT_COLOR_BIT, clear);
    }
}

void CommandList::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE dsv, D3D12_CLEAR_FLAGS flags, FLOAT depth,
                                        UINT8 stencil, UINT numRects, const D3D12_RECT* rects)
{
    if (!Recording("ClearDepthStencilView"))
        return;
    const DescriptorRecord* r = dsv.ptr ? RecordAt(dsv.ptr) : nullptr;
    if (!r || r->kind != DescriptorRecord::Kind::DepthStencil || !r->resource) {
        ReportError("ClearDepthStencilView: the handle holds no depth-stencil view");
        return;
    }
    VkImageAspectFlags aspects = 0;
    // Asking for an aspect the format lacks is no error: depth and stencil flags on a D32_FLOAT
    // view give depth alone. That equals the view's own aspects, so a pass can still absorb the
    // clear.
    if ((flags & D3D12_CLEAR_FLAG_DEPTH) && r->resource->Format().depth)
        aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if ((flags & D3D12_CLEAR_FLAG_STENCIL) && r->resource->Format().stencil)
        aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    // Nothing to clear, so the open pass is left undisturbed.
    if (!aspects)
        return;
    EndRendering();
    VkClearValue clear{};
    clear.depthStencil = {depth, stencil};
    if (numRects && rects) {
        PerformPendingClears();
        FullBarrier();
        ClearViewRects(*r, aspects, clear, numRects, rects);
        FullBarrier();
    } else {
        DeferClear(*r, aspects, clear);
    }
}

// --- copies -----------------------------------------------------------------------------------

void CommandList::CopyBufferRegion(ID3D12Resource* dst, UINT64 dstOffset, ID3D12Resource* src, UINT64 srcOffset,
                                   UINT64 size)
{
    if (!Recording("CopyBufferRegion"))
        return;
    auto* d = static_cast<Resource*>(dst);
    auto* s = static_cast<Resource*>(src);
    // A range that leaves either buffer is refused as a whole, not shortened.
    if (!d || !s || !d->IsBuffer() || !s->IsBuffer() || dstOffset + size > d->Size() || srcOffset + size > s->Size()) {
        ReportError("CopyBufferRegion: the range is outside the buffers (or they are not buffers)");
        return;
    }
    // Vulkan requires each copy region to be larger than zero.
    if (size == 0)
        return;
    // Pending clears can wait here: they touch only images, and this copy only buffers.
    EndRendering();
    VkBufferCopy region{srcOffset, dstOffset, size};
    vkCmdCopyBuffer(cmd_, s->Buffer(), d->Buffer(), 1, &region);
}

void CommandList::CopyImageToImage(Resource* dst, uint32_t dstSub, VkOffset3D dstOffset, Resource* src, uint32_t srcSub,
                                   VkOffset3D srcOffset, VkExtent3D extent)
{
    const Subresource ds = Split(dst, dstSub), ss = Split(src, srcSub);
    const VkImageAspectFlags da = CopyAspect(dst), sa = CopyAspect(src);
    // Images of the same aspect are copied directly, with each location split into its own mip and
    // layer. Callers have ended the pass and carried out pending clears, so the source holds its
    // final contents.
    if (da == sa) {
        VkImageCopy region{};
        region.srcSubresource = {sa, ss.mip, ss.layer, 1};
        region.srcOffset = srcOffset;
        region.dstSubresource = {da, ds.mip, ds.layer, 1};
        region.dstOffset = dstOffset;
        region.extent = extent;
        vkCmdCopyImage(cmd_, src->Image(), VK_IMAGE_LAYOUT_GENERAL, dst->Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
        return;
    }
    // Depth and colour images cannot be copied into each other directly: go
    // through a buffer (same texel size, e.g. D32_FLOAT -> R32_FLOAT).
    if (src->Format().bytesPerBlock != dst->Format().bytesPerBlock || src->Format().blockSize != 1) {
        ReportError("CopyResource: formats of different texel sizes");
        return;
    }
    // A 1024x1024 D32_FLOAT mip needs 1024 * 1024 * 4 = 4194304 bytes. Row length and image height
    // stay 0 in both regions, which means tightly packed rows, so the size needs no padding.
    const uint64_t bytes = uint64_t(extent.width) * extent.height * extent.depth * src->Format().bytesPerBlock;
    VkBuffer scratch = allocator_->Scratch(bytes);
    if (!scratch)
        return;
    VkBufferImageCopy out{};
    out.imageSubresource = {sa, ss.mip, ss.layer, 1};
    out.imageOffset = srcOffset;
    out.imageExtent = extent;
    vkCmdCopyImageToBuffer(cmd_, src->Image(), VK_IMAGE_LAYOUT_GENERAL, scratch, 1, &out);
    // The second copy reads what the first one writes; without a barrier between them it could
    // read the buffer too early.
    FullBarrier();
    VkBufferImageCopy in{};
    in.imageSubresource = {da, ds.mip, ds.layer, 1};
    in.imageOffset = dstOffset;
    in.imageExtent = extent;
    vkCmdCopyBufferToImage(cmd_, scratch, dst->Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &in);
}

void CommandList::CopyResource(ID3D12Resource* dst, ID3D12Resource* src)
{
    if (!Recording("CopyResource"))
        return;
    auto* d = static_cast<Resource*>(dst);
    auto* s = static_cast<Resource*>(src);
    if (!d || !s || d->IsBuffer() != s->IsBuffer()) {
        ReportError("CopyResource: the resources are missing or of different kinds");
        return;
    }
    EndRendering();
    PerformPendingClears();
    if (d->IsBuffer()) {
        // Buffers of different size are accepted, and the smaller size is copied.
        VkBufferCopy region{0, 0, std::min(d->Size(), s->Size())};
        vkCmdCopyBuffer(cmd_, s->Buffer(), d->Buffer(), 1, &region);
        return;
    }
    const D3D12_RESOURCE_DESC& dd = d->Desc();
    const D3D12_RESOURCE_DESC& sd = s->Desc();
    // The loop below uses one subresource index for both textures, which only works when they have
    // the same mips, layers and size.
    if (dd.Dimension != sd.Dimension || dd.Width != sd.Width || dd.Height != sd.Height ||
        dd.DepthOrArraySize != sd.DepthOrArraySize || dd.MipLevels != sd.MipLevels) {
        ReportError("CopyResource: the textures differ in shape");
        return;
    }
    const uint32_t subresources = d->MipLevels() * d->ArrayLayers();
    // Walks all mips of layer 0, then those of layer 1, and so on; the remainder gives the mip
    // whose size is to be copied.
    for (uint32_t i = 0; i < subresources; ++i)
        CopyImageToImage(d, i, {0, 0, 0}, s, i, {0, 0, 0}, s->MipExtent(i % s->MipLevels()));
}

void CommandList::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                                    const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* box)
{
    if (!Recording("CopyTextureRegion"))
        return;
    if (!dst || !src || !dst->pResource || !src->pResource) {
        ReportError("CopyTextureRegion: missing copy location");
        return;
    }
    EndRendering();
    PerformPendingClears();
    auto* d = static_cast<Resource*>(dst->pResource);
    auto* s = static_cast<Resource*>(src->pResource);
    const bool dstIsImage = dst->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    const bool srcIsImage = src->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    // Each location's type has to fit its resource, and at least one side has to be an image;
    // copies between two buffers go through CopyBufferRegion.
    if ((dstIsImage && d->IsBuffer()) || (srcIsImage && s->IsBuffer()) || (!dstIsImage && !d->IsBuffer()) ||
        (!srcIsImage && !s->IsBuffer()) || (!dstIsImage && !srcIsImage)) {
        ReportError("CopyTextureRegion: copy locations do not match the resources");
        return;
    }
    if (dstIsImage && srcIsImage) {
        const Subresource ss = Split(s, src->SubresourceIndex);
        VkOffset3D from{0, 0, 0};
        VkExtent3D extent = s->MipExtent(ss.mip);
        if (box) {
            // The box is in texels of the source, with right, bottom and back exclusive: left 16
            // and right 48 copy 32 columns.
            from = {static_cast<int32_t>(box->left), static_cast<int32_t>(box->top), static_cast<int32_t>(box->front)};
            extent = {box->right - box->left, box->bottom - box->top, box->back - box->front};
        }
        const VkOffset3D to{static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        // Cuts the copy at the edges of the destination mip, because Vulkan does not allow a
        // region to reach beyond the image.
        extent = ClampExtent(extent, to, d->MipExtent(Split(d, dst->SubresourceIndex).mip));
        CopyImageToImage(d, dst->SubresourceIndex, to, s, src->SubresourceIndex, from, extent);
        return;
    }
    // Between a buffer footprint and an image subresource.
    Resource* image = dstIsImage ? d : s;
    Resource* buffer = dstIsImage ? s : d;
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = dstIsImage ? src->PlacedFootprint : dst->PlacedFootprint;
    const Subresource sub = Split(image, dstIsImage ? dst->SubresourceIndex : src->SubresourceIndex);
    const FormatInfo& fmt = image->Format();
    // Vulkan states the row length in texels, so the pitch has to be a whole number of blocks. The
    // zero test comes first to keep the remainder from dividing by zero.
    if (fmt.bytesPerBlock == 0 || fp.Footprint.RowPitch % fmt.bytesPerBlock) {
        ReportError("CopyTextureRegion: the footprint's row pitch does not fit the format");
        return;
    }
    const uint32_t block = fmt.blockSize;
    VkBufferImageCopy region{};
    region.bufferOffset = fp.Offset;
    // For BC1, with 8 bytes per 4x4 block, a pitch of 256 is 32 blocks or 128 texels; for a 4-byte
    // uncompressed format it is 64 texels.
    region.bufferRowLength = fp.Footprint.RowPitch / fmt.bytesPerBlock * block;
    // The height is rounded up to whole blocks: 10 rows of a 4x4 format count as 12.
    region.bufferImageHeight = (fp.Footprint.Height + block - 1) / block * block;
    region.imageSubresource = {CopyAspect(image), sub.mip, sub.layer, 1};
    // Bytes from one depth slice to the next: in BC1, pitch 256 and height 10 make 3 block rows,
    // so 768.
    const uint64_t slicePitch = uint64_t(fp.Footprint.RowPitch) * ((fp.Footprint.Height + block - 1) / block);
    VkExtent3D mip = image->MipExtent(sub.mip);
    if (dstIsImage) {
        // Footprint (optionally a box of it) -> image at (dstX, dstY, dstZ).
        VkExtent3D extent{fp.Footprint.Width, fp.Footprint.Height, fp.Footprint.Depth};
        if (box) {
            // Moves the start to the box's first block. In BC1 with pitch 256, left 8 and top 4
            // add 1 * 256 + 2 * 8 = 272 bytes. Positions within a block are rounded down by the
            // division.
            region.bufferOffset += box->front * slicePitch + (box->top / block) * uint64_t(fp.Footprint.RowPitch) +
                                   (box->left / block) * uint64_t(fmt.bytesPerBlock);
            extent = {box->right - box->left, box->bottom - box->top, box->back - box->front};
        }
        region.imageOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        region.imageExtent = ClampExtent(extent, region.imageOffset, mip);
    } else {
        // Image (optionally a box) -> footprint at (dstX, dstY, dstZ).
        region.bufferOffset += dstZ * slicePitch + (dstY / block) * uint64_t(fp.Footprint.RowPitch) +
                               (dstX / block) * uint64_t(fmt.bytesPerBlock);
        VkOffset3D from{0, 0, 0};
        VkExtent3D extent = mip;
        if (box) {
            from = {static_cast<int32_t>(box->left), static_cast<int32_t>(box->top), static_cast<int32_t>(box->front)};
            extent = {box->right - box->left, box->bottom - box->top, box->back - box->front};
        }
        region.imageOffset = from;
        region.imageExtent = ClampExtent(extent, from, mip);
    }
    // Clamping may leave nothing, for instance when the position lies past the mip's edge, and
    // Vulkan does not accept an empty extent.
    if (region.imageExtent.width == 0 || region.imageExtent.height == 0 || region.imageExtent.depth == 0)
        return;
    if (dstIsImage)
        vkCmdCopyBufferToImage(cmd_, buffer->Buffer(), image->Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    else
        vkCmdCopyImageToBuffer(cmd_, image->Image(), VK_IMAGE_LAYOUT_GENERAL, buffer->Buffer(), 1, &region);
}

void CommandList::ResolveSubresource(ID3D12Resource* dst, UINT dstSub, ID3D12Resource* src, UINT srcSub, DXGI_FORMAT)
{
    if (!Recording("ResolveSubresource"))
        return;
    auto* d = static_cast<Resource*>(dst);
    auto* s = static_cast<Resource*>(src);
    if (!d || !s || d->IsBuffer() || s->IsBuffer()) {
        ReportError("ResolveSubresource: textures required");
        return;
    }
    EndRendering();
    PerformPendingClears();
    const Subresource ds = Split(d, dstSub), ss = Split(s, srcSub);
    // vkCmdResolveImage needs a multisampled source, so a single-sampled one is copied instead.
    if (s->Samples() == VK_SAMPLE_COUNT_1_BIT) {
        CopyImageToImage(d, dstSub, {0, 0, 0}, s, srcSub, {0, 0, 0}, s->MipExtent(ss.mip));
        return;
    }
    VkImageResolve region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, ss.mip, ss.layer, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, ds.mip, ds.layer, 1};
    // Resolves the whole source mip to the destination's origin, as the call offers no offsets.
    region.extent = s->MipExtent(ss.mip);
    vkCmdResolveImage(cmd_, s->Image(), VK_IMAGE_LAYOUT_GENERAL, d->Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
}

// --- not used by the engine ------------------------------------------------------------------

void CommandList::CopyTiles(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*, const D3D12_TILE_REGION_SIZE*,
                            ID3D12Resource*, UINT64, D3D12_TILE_COPY_FLAGS)
{
    // Like the calls below, this records nothing and leaves the list open and usable. The report
    // goes through the flag shared by the whole recording, so it may silence a later one.
    ReportOnce("CopyTiles is not supported");
}
void CommandList::ExecuteBundle(ID3D12GraphicsCommandList*)
{
    // None of the bundle's commands are replayed into this list.
    ReportOnce("ExecuteBundle is not supported");
}
void CommandList::SOSetTargets(UINT, UINT, const D3D12_STREAM_OUTPUT_BUFFER_VIEW*)
{
    ReportOnce("SOSetTargets is not supported");
}
void CommandList::ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                               ID3D12Resource*, const UINT[4], UINT, const D3D12_RECT*)
{
    // The view keeps its previous contents.
    ReportOnce("ClearUnorderedAccessViewUint is not supported");
}
void CommandList::ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                                ID3D12Resource*, const FLOAT[4], UINT, const D3D12_RECT*)
{
    ReportOnce("ClearUnorderedAccessViewFloat is not supported");
}
void CommandList::BeginQuery(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT)
{
    ReportOnce("queries are not supported");
}
void CommandList::EndQuery(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT)
{
    ReportOnce("queries are not supported");
}
void CommandList::ResolveQueryData(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT, UINT, ID3D12Resource*, UINT64)
{
    // The destination buffer is not written, so reading it back gives whatever it held before.
    ReportOnce("queries are not supported");
}
void CommandList::SetPredication(ID3D12Resource*, UINT64, D3D12_PREDICATION_OP)
{
    // Draws that follow run unconditionally.
    ReportOnce("predication is not supported");
}
void CommandList::ExecuteIndirect(ID3D12CommandSignature*, UINT, ID3D12Resource*, UINT64, ID3D12Resource*, UINT64)
{
    ReportOnce("ExecuteIndirect is not supported");
}
void CommandList::AtomicCopyBufferUINT(ID3D12Resource*, UINT64, ID3D12Resource*, UINT64, UINT, ID3D12Resource* const*,
                                       const D3D12_SUBRESOURCE_RANGE_UINT64*)
{
    ReportOnce("AtomicCopyBufferUINT is not supported");
}
void CommandList::AtomicCopyBufferUINT64(ID3D12Resource*, UINT64, ID3D12Resource*, UINT64, UINT, ID3D12Resource* const*,
                                         const D3D12_SUBRESOURCE_RANGE_UINT64*)
{
    ReportOnce("AtomicCopyBufferUINT64 is not supported");
}
void CommandList::OMSetDepthBounds(FLOAT, FLOAT)
{
    ReportOnce("OMSetDepthBounds is not supported");
}
void CommandList::SetSamplePositions(UINT, UINT, D3D12_SAMPLE_POSITION*)
{
    ReportOnce("SetSamplePositions is not supported");
}
void CommandList::ResolveSubresourceRegion(ID3D12Resource*, UINT, UINT, UINT, ID3D12Resource*, UINT, D3D12_RECT*,
                                           DXGI_FORMAT, D3D12_RESOLVE_MODE)
{
    // Unlike ResolveSubresource, which handles whole mips, this form with a rectangle and a mode
    // has no counterpart here and leaves the destination unchanged.
    ReportOnce("ResolveSubresourceRegion is not supported");
}
void CommandList::SetViewInstanceMask(UINT)
{
    ReportOnce("SetViewInstanceMask is not supported");
}
void CommandList::WriteBufferImmediate(UINT, const D3D12_WRITEBUFFERIMMEDIATE_PARAMETER*,
                                       const D3D12_WRITEBUFFERIMMEDIATE_MODE*)
{
    ReportOnce("WriteBufferImmediate is not supported");
}

} // namespace standin::d3d12
