/*
 * Copies one subresource of a texture into CPU memory so that tests can compare its bytes. The
 * data goes from the texture to a readback buffer on the direct queue, and the function blocks
 * until that copy has finished. The driver's row padding is then stripped, and an empty vector
 * reports that the buffer could not be created or mapped.
 */
#include "ResourceTestSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"

#include <d3dx12.h>

#include <cstring>

std::vector<uint8_t> ReadSubresource(Device& device, ID3D12Resource* resource, uint32_t subresource)
{
    ID3D12Device5* d3d12Device = device.GetD3D12Device().Get();
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT numRows = 0;
    UINT64 rowSize = 0;
    UINT64 totalBytes = 0;
    d3d12Device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &numRows, &rowSize, &totalBytes);

    const CD3DX12_HEAP_PROPERTIES readbackHeap(D3D12_HEAP_TYPE_READBACK);
    const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(totalBytes);
    ComPtr<ID3D12Resource> readback;
    if (FAILED(d3d12Device->CreateCommittedResource(&readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                    D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(&readback))))
        return {};

    auto& queue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    auto list = queue.GetCommandList();
    // The last argument flushes the barrier at once. The copy below is recorded on the raw D3D12
    // list, so it needs the transition to be recorded before it.
    list->TransitionBarrier(resource, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, true);
    const CD3DX12_TEXTURE_COPY_LOCATION destination(readback.Get(), footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(resource, subresource);
    list->GetD3D12CommandList()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    list->TrackResource(ComPtr<ID3D12Resource>(resource));
    queue.WaitForFenceValue(queue.ExecuteCommandList(list));

    std::vector<uint8_t> bytes(static_cast<size_t>(rowSize) * numRows);
    void* mapped = nullptr;
    const D3D12_RANGE readRange{0, static_cast<SIZE_T>(totalBytes)};
    if (FAILED(readback->Map(0, &readRange, &mapped)))
        return {};
    // Rows in the buffer are `RowPitch` apart, a multiple of 256. An 8-pixel RGBA row has 32 bytes
    // of data, so 224 bytes of padding are skipped.
    for (UINT row = 0; row < numRows; ++row)
        std::memcpy(bytes.data() + row * rowSize,
                    static_cast<const uint8_t*>(mapped) + footprint.Offset + row * footprint.Footprint.RowPitch,
                    static_cast<size_t>(rowSize));
    // An empty range tells D3D12 that the CPU wrote nothing.
    const D3D12_RANGE noWrite{0, 0};
    readback->Unmap(0, &noWrite);
    return bytes;
}
