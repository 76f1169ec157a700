#pragma once
// Shader-visible descriptors for one command list and heap type. Descriptors
// are staged on the CPU per root-signature table and copied into a
// shader-visible heap just before a draw or dispatch, only for the tables that
// changed since the last one.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

using Microsoft::WRL::ComPtr;

class CommandList;
class RootSignature;

// What the staging cache needs to know of a root signature.
struct DescriptorTableLayout {
    static constexpr uint32_t MaxDescriptorTables = 32;

    uint32_t numParameters = 0;
    // Bit i: root parameter i is a table of CBV/SRV/UAV descriptors.
    uint32_t descriptorTableBitMask = 0;
    // Bit i: root parameter i is a table of samplers.
    uint32_t samplerTableBitMask = 0;
    std::array<uint32_t, MaxDescriptorTables> numDescriptorsPerTable{};
};

class DynamicDescriptorHeap {
public:
    // Called with (command list, root parameter index, GPU handle of the table).
    using TableSetter = std::function<void(ID3D12GraphicsCommandList*, UINT, D3D12_GPU_DESCRIPTOR_HANDLE)>;

    static constexpr uint32_t MaxDescriptorTables = DescriptorTableLayout::MaxDescriptorTables;

    DynamicDescriptorHeap(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heapType,
                          uint32_t numDescriptorsPerHeap = 1024);
    ~DynamicDescriptorHeap();
    DynamicDescriptorHeap(const DynamicDescriptorHeap&) = delete;
    DynamicDescriptorHeap& operator=(const DynamicDescriptorHeap&) = delete;

    // Lays out the staging cache for a newly bound root signature. Refuses, with
    // std::length_error, a signature of more than 32 parameters or whose
    // tables of this heap type need more descriptors than the cache holds.
    void ParseRootSignature(const DescriptorTableLayout& layout);
    // Defined with RootSignature.
    void ParseRootSignature(const RootSignature& rootSignature);

    // Stages `numDescriptors` CPU descriptors starting at `baseDescriptor` into
    // table `rootParameterIndex` at `offset`. Throws std::bad_alloc for an index
    // of 32 or more and std::length_error when the table is too small.
    void StageDescriptors(uint32_t rootParameterIndex, uint32_t offset, uint32_t numDescriptors,
                          D3D12_CPU_DESCRIPTOR_HANDLE baseDescriptor);

    void CommitStagedDescriptorsForDraw(CommandList& commandList);
    void CommitStagedDescriptorsForDispatch(CommandList& commandList);
    // Copies the stale tables into the shader-visible heap and binds each with `setter`.
    void CommitDescriptorTables(CommandList& commandList, const TableSetter& setter);

    void Reset();

    uint32_t GetStaleDescriptorTableBitMask() const { return staleDescriptorTableBitMask; }

private:
    struct DescriptorTableCache {
        uint32_t numDescriptors = 0;
        D3D12_CPU_DESCRIPTOR_HANDLE* baseDescriptor = nullptr;
    };

    ComPtr<ID3D12DescriptorHeap> RequestDescriptorHeap();
    uint32_t ComputeStaleDescriptorCount() const;

    ID3D12Device* device;
    D3D12_DESCRIPTOR_HEAP_TYPE heapType;
    uint32_t numDescriptorsPerHeap;
    uint32_t descriptorHandleIncrementSize;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> descriptorHandleCache;
    std::array<DescriptorTableCache, MaxDescriptorTables> descriptorTableCache{};
    uint32_t descriptorTableBitMask = 0;
    uint32_t staleDescriptorTableBitMask = 0;

    std::queue<ComPtr<ID3D12DescriptorHeap>> descriptorHeapPool;
    std::queue<ComPtr<ID3D12DescriptorHeap>> availableDescriptorHeaps;
    ComPtr<ID3D12DescriptorHeap> currentDescriptorHeap;
    D3D12_CPU_DESCRIPTOR_HANDLE currentCPUDescriptorHandle{0};
    D3D12_GPU_DESCRIPTOR_HANDLE currentGPUDescriptorHandle{0};
    uint32_t numFreeHandles = 0;
};
