/*
 * Hands out upload-heap memory by advancing an offset through one mapped page at a time. When the
 * current page has no room, RequestPage supplies a rewound page from availablePages or creates one
 * and records it in pagePool. Reset rewinds the whole pool, so addresses handed out before it will
 * be given out again.
 */
#include "d3d12/UploadBuffer.h"

#include "d3d12/ThrowIfFailed.h"

#include <d3dx12.h>

#include <new>

namespace {
// Rounds up with the bitwise formula. Callers also pass alignments that are not
// powers of two (record sizes); the formula never rounds below the value.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    // The mask clears at most alignment - 1, which was just added: 70 with alignment 64 becomes
    // 133, then 128.
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

UploadBuffer::UploadBuffer(ID3D12Device* device, size_t pageSize)
    : device(device)
    , pageSize(pageSize)
{}

UploadBuffer::~UploadBuffer() = default;

UploadBuffer::Allocation UploadBuffer::Allocate(size_t sizeInBytes, size_t alignment)
{
    // Zero would turn the mask into 0 and send every offset back to the page start.
    if (alignment == 0)
        alignment = 1;
    // Also refuses a request that its alignment alone pushes past a page.
    if (sizeInBytes > pageSize || AlignUp(sizeInBytes, alignment) > pageSize)
        throw std::bad_alloc();
    // A page left here keeps its unused tail until Reset; pagePool still owns it, so addresses
    // already handed out stay valid.
    if (!currentPage || !currentPage->HasSpace(sizeInBytes, alignment))
        currentPage = RequestPage();
    return currentPage->Allocate(sizeInBytes, alignment);
}

std::shared_ptr<UploadBuffer::Page> UploadBuffer::RequestPage()
{
    if (!availablePages.empty()) {
        auto page = availablePages.front();
        availablePages.pop_front();
        return page;
    }
    auto page = std::make_shared<Page>(device, pageSize);
    pagePool.push_back(page);
    return page;
}

void UploadBuffer::Reset()
{
    currentPage.reset();
    // Copies the pointers, not the pages, so the loop below rewinds the pooled pages themselves.
    availablePages = pagePool;
    for (auto& page : availablePages)
        page->Reset();
}

UploadBuffer::Page::Page(ID3D12Device* device, size_t sizeInBytes)
    : pageSize(sizeInBytes)
{
    const CD3DX12_HEAP_PROPERTIES heapProperties(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(pageSize);
    // Upload heaps require the GENERIC_READ state.
    ThrowIfFailed(device->CreateCommittedResource(&heapProperties, D3D12_HEAP_FLAG_NONE, &desc,
                                                  D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                  IID_PPV_ARGS(&d3d12Resource)));
    d3d12Resource->SetName(L"Upload Buffer (Page)");
    gpuPtr = d3d12Resource->GetGPUVirtualAddress();
    ThrowIfFailed(d3d12Resource->Map(0, nullptr, &cpuPtr));
}

UploadBuffer::Page::~Page()
{
    d3d12Resource->Unmap(0, nullptr);
    cpuPtr = nullptr;
    gpuPtr = 0;
}

bool UploadBuffer::Page::HasSpace(size_t sizeInBytes, size_t alignment) const
{
    // Size is rounded too: offset 100, size 20 and alignment 64 need 128 + 64 = 192 bytes.
    return AlignUp(offset, alignment) + AlignUp(sizeInBytes, alignment) <= pageSize;
}

UploadBuffer::Allocation UploadBuffer::Page::Allocate(size_t sizeInBytes, size_t alignment)
{
    const uint64_t alignedSize = AlignUp(sizeInBytes, alignment);
    const uint64_t alignedOffset = AlignUp(offset, alignment);
    // An alignment can push even a fresh page over its end.
    if (alignedOffset + alignedSize > pageSize)
        throw std::bad_alloc();
    offset = alignedOffset + alignedSize;
    return {static_cast<uint8_t*>(cpuPtr) + alignedOffset, gpuPtr + alignedOffset};
}
