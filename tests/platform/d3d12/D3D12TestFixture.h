#pragma once
// A device with the debug layer on, a direct queue, one command list and
// helpers to upload, read back and load shaders. TearDown fails the test when
// the info queue holds any error (validation layer or runtime).

#include <windows.h>
#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

class D3D12Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the list, runs it on the queue (direct by default), waits on the
    // CPU and reopens the list.
    void ExecuteAndWait(ID3D12CommandQueue* queue = nullptr);
    void WaitForQueue(ID3D12CommandQueue* queue);

    ComPtr<ID3D12Resource> CreateBuffer(uint64_t size, D3D12_HEAP_TYPE heap,
                                        D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12Resource> CreateUploadBuffer(const void* data, uint64_t size);
    ComPtr<ID3D12Resource> CreateTexture2D(DXGI_FORMAT format, uint32_t width, uint32_t height, uint16_t mips,
                                           D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE);
    // Fills one subresource from tightly packed rows (through an upload buffer).
    void UploadTexture(ID3D12Resource* texture, uint32_t subresource, const void* data);
    // Tightly packed rows of one subresource.
    std::vector<uint8_t> ReadBack(ID3D12Resource* texture, uint32_t subresource = 0);
    ComPtr<ID3D12RootSignature> CreateRootSignature(const D3D12_ROOT_SIGNATURE_DESC1& desc);
    static std::vector<char> LoadShader(const std::string& name);
    // Info-queue messages of the given severity; ClearMessages forgets them.
    std::vector<std::string> Messages(D3D12_MESSAGE_SEVERITY severity);
    void ClearMessages();

    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12InfoQueue> infoQueue;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12Fence> fence;
    uint64_t fenceValue = 0;
    HANDLE event = nullptr;
};

D3D12_RESOURCE_BARRIER TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                         D3D12_RESOURCE_STATES after);
