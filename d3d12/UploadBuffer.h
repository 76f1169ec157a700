#pragma once
// Linear allocator of CPU-writable, GPU-readable memory for one command list.
// Pages stay mapped and are reused once the list's fence has passed.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

using Microsoft::WRL::ComPtr;

class UploadBuffer {
public:
    struct Allocation {
        void* cpu = nullptr;
        D3D12_GPU_VIRTUAL_ADDRESS gpu = 0;
    };

    static constexpr size_t DefaultPageSize = 0x200000; // 2 MiB

    explicit UploadBuffer(ID3D12Device* device, size_t pageSize = DefaultPageSize);
    ~UploadBuffer();
    UploadBuffer(const UploadBuffer&) = delete;
    UploadBuffer& operator=(const UploadBuffer&) = delete;

    size_t GetPageSize() const { return pageSize; }

    // Memory of `sizeInBytes` at an offset rounded up with `alignment`.
    // Throws std::bad_alloc when the request cannot fit in one page.
    Allocation Allocate(size_t sizeInBytes, size_t alignment);

    // Makes every page available again from its start. Only once the GPU has
    // finished reading what was written.
    void Reset();

private:
    class Page {
    public:
        Page(ID3D12Device* device, size_t sizeInBytes);
        ~Page();
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;

        bool HasSpace(size_t sizeInBytes, size_t alignment) const;
        Allocation Allocate(size_t sizeInBytes, size_t alignment);
        void Reset() { offset = 0; }

    private:
        ComPtr<ID3D12Resource> d3d12Resource;
        void* cpuPtr = nullptr;
        D3D12_GPU_VIRTUAL_ADDRESS gpuPtr = 0;
        size_t pageSize;
        size_t offset = 0;
    };

    std::shared_ptr<Page> RequestPage();

    ID3D12Device* device;
    size_t pageSize;
    std::deque<std::shared_ptr<Page>> pagePool;
    std::deque<std::shared_ptr<Page>> availablePages;
    std::shared_ptr<Page> currentPage;
};
