#pragma once
// One framework Device on the stand-in, shared by the GPU tests, created with
// the debug layer on. Each test fails on any error the info queue stored.

#include "d3d12/Device.h"

#include <d3d12sdklayers.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class FrameworkTest : public ::testing::Test {
public:
    static Device& TestDevice();
    static void DestroyTestDevice();

protected:
    void SetUp() override;
    void TearDown() override;

    ID3D12Device5* D3D12Device() { return TestDevice().GetD3D12Device().Get(); }

    // A committed buffer; upload buffers start in GENERIC_READ, others in COMMON.
    ComPtr<ID3D12Resource> CreateBuffer(uint64_t size, D3D12_HEAP_TYPE heapType);
    // Copies `size` bytes of `source` (a default buffer in `state`) back to the CPU.
    std::vector<uint8_t> ReadBack(ID3D12Resource* source, uint64_t size);

    std::vector<std::string> ErrorMessages();

private:
    ComPtr<ID3D12InfoQueue> infoQueue;
};
