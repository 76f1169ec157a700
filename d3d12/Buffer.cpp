// The buffer kinds, their Device factory functions and the CommandList
// operations that upload and bind them.
#include "d3d12/Buffer.h"

#include "d3d12/ByteAddressBuffer.h"
#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/StructuredBuffer.h"
#include "d3d12/VertexBuffer.h"

#include <d3dx12.h>

namespace {

// Adds no state to VertexBuffer; its public constructor is what std::make_shared calls in
// Device::CreateVertexBuffer. The three classes below do the same for their own buffer kinds.
class MakeVertexBuffer : public VertexBuffer {
public:
    MakeVertexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numVertices, size_t vertexStride)
        : VertexBuffer(device, std::move(resource), numVertices, vertexStride)
    {}
};

class MakeIndexBuffer : public IndexBuffer {
public:
    MakeIndexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numIndices, DXGI_FORMAT indexFormat)
        : IndexBuffer(device, std::move(resource), numIndices, indexFormat)
    {}
};

class MakeStructuredBuffer : public StructuredBuffer {
public:
    MakeStructuredBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numElements, size_t elementSize)
        : StructuredBuffer(device, std::move(resource), numElements, elementSize)
    {}
};

// ByteAddressBuffer's own constructor is protected, so std::make_shared could not build one
// directly.
class MakeByteAddressBuffer : public ByteAddressBuffer {
public:
    explicit MakeByteAddressBuffer(Device& device)
        : ByteAddressBuffer(device)
    {}
};

// A wrapper without a resource gets address 0, which Direct3D reads as a null view, instead of a
// call through a null pointer.
D3D12_GPU_VIRTUAL_ADDRESS AddressOf(const ComPtr<ID3D12Resource>& resource)
{
    return resource ? resource->GetGPUVirtualAddress() : 0;
}

} // namespace

// The view is computed once here from the counts given, not from the resource's real size, so the
// caller must pass counts that fit the resource. Three vertices of 76 bytes give a view of 228
// bytes with a stride of 76.
VertexBuffer::VertexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numVertices, size_t vertexStride)
    : Buffer(device, std::move(resource))
    , numVertices(numVertices)
    , vertexStride(vertexStride)
{
    // This reads the base class member, because the resource parameter has already been moved
    // from.
    vertexBufferView.BufferLocation = AddressOf(d3d12Resource);
    vertexBufferView.SizeInBytes = static_cast<UINT>(numVertices * vertexStride);
    vertexBufferView.StrideInBytes = static_cast<UINT>(vertexStride);
}

IndexBuffer::IndexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numIndices, DXGI_FORMAT indexFormat)
    : Buffer(device, std::move(resource))
    , numIndices(numIndices)
    , indexFormat(indexFormat)
{
    // Any format other than R16_UINT is taken as 4 bytes per index: six indices make 12 bytes for
    // R16_UINT and 24 for R32_UINT.
    const size_t indexSize = indexFormat == DXGI_FORMAT_R16_UINT ? 2 : 4;
    indexBufferView.BufferLocation = AddressOf(d3d12Resource);
    indexBufferView.SizeInBytes = static_cast<UINT>(numIndices * indexSize);
    indexBufferView.Format = indexFormat;
}

// The counter is written by shaders through an unordered access view, which Direct3D permits only
// on a resource created with this flag.
ByteAddressBuffer::ByteAddressBuffer(Device& device)
    : Buffer(device, CD3DX12_RESOURCE_DESC::Buffer(CounterSize, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
{}

// Each structured buffer creates a counter buffer of its own through the device, so building one
// allocates a second GPU resource besides the one passed in.
StructuredBuffer::StructuredBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numElements,
                                   size_t elementSize)
    : Buffer(device, std::move(resource))
    , numElements(numElements)
    , elementSize(elementSize)
    , counterBuffer(device.CreateByteAddressBuffer())
{}

std::shared_ptr<VertexBuffer> Device::CreateVertexBuffer(ComPtr<ID3D12Resource> resource, size_t numVertices,
                                                         size_t vertexStride)
{
    return std::make_shared<MakeVertexBuffer>(*this, std::move(resource), numVertices, vertexStride);
}

std::shared_ptr<IndexBuffer> Device::CreateIndexBuffer(ComPtr<ID3D12Resource> resource, size_t numIndices,
                                                       DXGI_FORMAT indexFormat)
{
    return std::make_shared<MakeIndexBuffer>(*this, std::move(resource), numIndices, indexFormat);
}

std::shared_ptr<StructuredBuffer> Device::CreateStructuredBuffer(ComPtr<ID3D12Resource> resource, size_t numElements,
                                                                 size_t elementSize)
{
    return std::make_shared<MakeStructuredBuffer>(*this, std::move(resource), numElements, elementSize);
}

std::shared_ptr<ByteAddressBuffer> Device::CreateByteAddressBuffer()
{
    return std::make_shared<MakeByteAddressBuffer>(*this);
}

// CopyBuffer records the upload and the device wraps the resulting resource, so the contents are
// on the GPU only once this list has executed. The source data must hold numVertices times 76
// bytes. A count of zero makes CopyBuffer throw.
std::shared_ptr<VertexBuffer> CommandList::CopyVertexBuffer(size_t numVertices, const void* vertexBufferData)
{
    return device.CreateVertexBuffer(CopyBuffer(numVertices * VertexStride, vertexBufferData), numVertices,
                                     VertexStride);
}

std::shared_ptr<IndexBuffer> CommandList::CopyIndexBuffer(size_t numIndices, const void* indexBufferData)
{
    // The 4-byte index size and the R32 format must change together, since the constructor derives
    // the view's size from the format. For 36 indices both sides come to 144 bytes.
    return device.CreateIndexBuffer(CopyBuffer(numIndices * IndexSize, indexBufferData), numIndices,
                                    DXGI_FORMAT_R32_UINT);
}

std::shared_ptr<StructuredBuffer> CommandList::CopyStructuredBuffer(size_t numElements, const void* bufferData)
{
    // Ten elements upload 1920 bytes at 192 bytes each.
    return device.CreateStructuredBuffer(CopyBuffer(numElements * StructuredElementSize, bufferData), numElements,
                                         StructuredElementSize);
}

void CommandList::SetVertexBuffers(uint32_t startSlot, const std::vector<std::shared_ptr<VertexBuffer>>& vertexBuffers)
{
    std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
    views.reserve(vertexBuffers.size());
    for (const auto& vertexBuffer : vertexBuffers) {
        if (!vertexBuffer)
            continue;
        // Transitions are only queued inside the loop, so that the single flush after it can
        // submit them as one batch.
        TransitionBarrier(*vertexBuffer, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        views.push_back(vertexBuffer->GetVertexBufferView());
        TrackResource(*vertexBuffer);
    }
    // With no buffer to bind, the call leaves the current vertex bindings as they are.
    if (views.empty())
        return;
    FlushResourceBarriers();
    d3d12CommandList->IASetVertexBuffers(startSlot, static_cast<UINT>(views.size()), views.data());
}

void CommandList::SetVertexBuffer(uint32_t slot, const std::shared_ptr<VertexBuffer>& vertexBuffer)
{
    // A null buffer ends up as an empty view list, so the slot keeps its earlier binding.
    SetVertexBuffers(slot, {vertexBuffer});
}

void CommandList::SetIndexBuffer(const std::shared_ptr<IndexBuffer>& indexBuffer)
{
    // Null does not unbind: the index buffer set before stays in effect.
    if (!indexBuffer)
        return;
    TransitionBarrier(*indexBuffer, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    FlushResourceBarriers();
    const D3D12_INDEX_BUFFER_VIEW view = indexBuffer->GetIndexBufferView();
    d3d12CommandList->IASetIndexBuffer(&view);
    // The recorded command holds only a GPU address and no reference, so tracking is what keeps
    // the buffer alive until the list is reset.
    TrackResource(*indexBuffer);
}
