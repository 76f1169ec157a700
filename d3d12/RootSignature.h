/*
 * Holds one description in three forms: flat Direct3D structs ready for serialising, parameter
 * objects that own the table ranges, and masks and counts by root index. The constructor fills
 * them all through SetRootSignatureDesc, so construction either ends with a live Direct3D object
 * or throws.
 */
#pragma once
// A version 1.1 root signature with its own copy of the description, and the
// descriptor-table layout the dynamic descriptor heaps stage against.

#include "d3d12/DynamicDescriptorHeap.h"
#include "d3d12/RootParameters.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

class Device;

class RootSignature {
public:
    static constexpr uint32_t MaxRootParameters = 32;

    virtual ~RootSignature();
    // A memberwise copy of the description would point into the other object's vectors.
    RootSignature(const RootSignature&) = delete;
    RootSignature& operator=(const RootSignature&) = delete;

    // Copies the description, then serialises and creates the Direct3D object.
    void SetRootSignatureDesc(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& rootSignatureDesc);

    ComPtr<ID3D12RootSignature> GetD3D12RootSignature();
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& GetRootSignatureDesc() const { return rootSignatureDesc; }
    uint32_t GetDescriptorTableBitMask(D3D12_DESCRIPTOR_HEAP_TYPE heapType) const;
    uint32_t GetNumDescriptors(uint32_t rootIndex) const;
    DescriptorTableLayout GetDescriptorTableLayout() const;
    const std::string& GetName() const { return name; }

protected:
    RootSignature(Device& device, std::string name, const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& rootSignatureDesc);

private:
    void Create();

    // Held by reference and used again whenever Create runs, so the device must outlive the
    // signature.
    Device& device;
    std::string name;
    ComPtr<ID3D12RootSignature> d3d12RootSignature;
    bool created = false;

    // Points into rootParameters and staticSamplers, so it must be rebuilt whenever either
    // changes.
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC rootSignatureDesc{};
    std::vector<D3D12_ROOT_PARAMETER1> rootParameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    // These own the range arrays that rootParameters points at; clear and rebuild the two
    // together.
    std::vector<std::unique_ptr<RootDescriptorTableParameter>> tableParameters;
    std::vector<std::unique_ptr<RootDescriptorParameter>> descriptorParameters;
    std::vector<std::unique_ptr<RootConstantsParameter>> constantsParameters;

    std::array<uint32_t, MaxRootParameters> numDescriptorsPerTable{};
    // Bit i stands for root parameter i, and a table is in at most one of the two masks. Tables at
    // indices 0 and 3 give 1 + 8 = 9.
    uint32_t descriptorTableBitMask = 0;
    uint32_t samplerTableBitMask = 0;
};
