/*
 * Creates the compute root signature, pipeline and null UAVs for mip generation, and works out the
 * passes that fill a mip chain. PlanMipGeneration needs no device: it splits the chain into passes
 * of one to four levels, each reading the last level written by the pass before.
 */
#include "d3d12/GenerateMipsPSO.h"

#include "d3d12/ComputePipelineState.h"
#include "d3d12/Device.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"

#include <d3dx12.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <mutex>

namespace {

// The bytecode is read once and shared by every command list's pipeline.
std::shared_ptr<Shader> GenerateMipsShader()
{
    static std::mutex mutex;
    static std::shared_ptr<Shader> shader;
    // The lock makes concurrent first callers wait for one load. If reading throws, the pointer
    // stays empty and the next call tries again.
    std::lock_guard lock(mutex);
    if (!shader) {
        const char* const file = "GenerateMips_CS.cso";
        shader = std::make_shared<Shader>(ReadShaderBytecode(file), "main", ShaderType::Compute, file);
    }
    return shader;
}

} // namespace

GenerateMipsPSO::GenerateMipsPSO(Device& device)
{
    // InitAsDescriptorTable stores the address of a range, not a copy, so both ranges must live
    // until the root signature has been created.
    const CD3DX12_DESCRIPTOR_RANGE1 srcMip(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0,
                                           D3D12_DESCRIPTOR_RANGE_FLAG_DESCRIPTORS_VOLATILE);
    const CD3DX12_DESCRIPTOR_RANGE1 outMip(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, GenerateMipsRoot::MaxMipsPerPass, 0, 0,
                                           D3D12_DESCRIPTOR_RANGE_FLAG_DESCRIPTORS_VOLATILE);

    CD3DX12_ROOT_PARAMETER1 rootParameters[GenerateMipsRoot::NumRootParameters];
    // Root constants are counted in 32-bit values: 32 bytes give 8.
    rootParameters[GenerateMipsRoot::GenerateMipsCB].InitAsConstants(sizeof(GenerateMipsCB) / 4, 0);
    rootParameters[GenerateMipsRoot::SrcMip].InitAsDescriptorTable(1, &srcMip);
    rootParameters[GenerateMipsRoot::OutMip].InitAsDescriptorTable(1, &outMip);

    const CD3DX12_STATIC_SAMPLER_DESC linearClampSampler(
        0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
        D3D12_TEXTURE_ADDRESS_MODE_CLAMP, 0.0f, 16, D3D12_COMPARISON_FUNC_LESS_EQUAL,
        D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE, 0.0f, FLT_MAX);

    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(GenerateMipsRoot::NumRootParameters, rootParameters, 1, &linearClampSampler);
    rootSignature = device.CreateRootSignature("GenerateMipsPSOSignature", desc);
    pipelineState = device.CreateComputePipelineState("GenerateMipsPSO", rootSignature, GenerateMipsShader());
    // Compiled now, while the device is being set up, rather than in the first texture load.
    pipelineState->Create();

    defaultUAV = device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, GenerateMipsRoot::MaxMipsPerPass);
    for (uint32_t i = 0; i < GenerateMipsRoot::MaxMipsPerPass; ++i) {
        D3D12_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
        uavDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        uavDesc.Texture2D.MipSlice = i;
        uavDesc.Texture2D.PlaneSlice = 0;
        // With no resource to take them from, a null view needs its format and dimension spelled
        // out in the description.
        device.GetD3D12Device()->CreateUnorderedAccessView(nullptr, nullptr, &uavDesc,
                                                           defaultUAV.GetDescriptorHandle(i));
    }
}

std::vector<MipGenerationPass> PlanMipGeneration(uint64_t width, uint32_t height, uint32_t mipLevels)
{
    std::vector<MipGenerationPass> passes;
    // A texture with 0 or 1 levels yields no passes.
    for (uint32_t srcMip = 0; srcMip + 1 < mipLevels;) {
        // Shifting by the full bit width or more is undefined, hence the explicit zero.
        const uint64_t srcWidth = srcMip < 64 ? width >> srcMip : 0;
        const uint32_t srcHeight = srcMip < 32 ? height >> srcMip : 0;
        const auto dstWidth = static_cast<uint32_t>(srcWidth >> 1);
        const uint32_t dstHeight = srcHeight >> 1;

        // As many levels as halve evenly, up to four: one more than the index
        // of the lowest set bit of the destination size, where a side of 1
        // defers to the other side.
        const uint32_t widthTerm = dstWidth == 1 ? dstHeight : dstWidth;
        const uint32_t heightTerm = dstHeight == 1 ? dstWidth : dstHeight;
        const uint32_t bits = widthTerm | heightTerm;
        // For a 20x12 source the destination is 10x6; 10|6 is 14, whose lowest set bit is bit 1,
        // so two levels are written: 10x6 and 5x3. The next pass reads 5x3, and its 2x1
        // destination again gives two levels. A 2x1 source gives 1x0 and no bits, so the maximum
        // is taken and trimmed below.
        uint32_t mipCount = bits == 0
                                ? GenerateMipsRoot::MaxMipsPerPass
                                : std::min<uint32_t>(std::countr_zero(bits) + 1, GenerateMipsRoot::MaxMipsPerPass);
        // The last level is mipLevels - 1: with 4 levels, a pass of 4 from level 0 is cut to 3.
        // The loop condition leaves at least 1, so srcMip always advances.
        if (srcMip + mipCount >= mipLevels)
            mipCount = mipLevels - srcMip - 1;

        // A 5x3 source sets both odd-size bits, giving 3. Sides that have shrunk to 0 are raised
        // to 1, the smallest size a mip level has.
        passes.push_back({srcMip, mipCount, static_cast<uint32_t>(((srcHeight & 1) << 1) | (srcWidth & 1)),
                          std::max<uint32_t>(1, dstWidth), std::max<uint32_t>(1, dstHeight)});
        srcMip += mipCount;
    }
    return passes;
}
