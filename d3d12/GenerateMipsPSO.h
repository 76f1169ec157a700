#pragma once
// The compute pipeline that fills mip levels from the level above, with its
// root signature and four null UAVs for the destination slots a pass leaves unused.

#include "d3d12/DescriptorAllocation.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As

#include <cstdint>
#include <memory>
#include <vector>

class ComputePipelineState;
class Device;
class RootSignature;

// The eight root constants of one mip-generation pass.
struct alignas(16) GenerateMipsCB {
    uint32_t SrcMipLevel;
    uint32_t NumMipLevels; // 1 to 4
    uint32_t SrcDimension; // bit 0: odd source width, bit 1: odd source height
    uint32_t IsSRGB;
    float TexelSize[2]; // 1 / destination size
    uint32_t padding[2];
};
static_assert(sizeof(GenerateMipsCB) == 32);

namespace GenerateMipsRoot {
enum RootParameters : uint32_t { GenerateMipsCB, SrcMip, OutMip, NumRootParameters };
constexpr uint32_t MaxMipsPerPass = 4;
} // namespace GenerateMipsRoot

// One compute pass of mip generation: reads level srcMip and writes the
// mipCount levels below it; dstWidth x dstHeight is the first level written.
struct MipGenerationPass {
    uint32_t srcMip;
    uint32_t mipCount;
    uint32_t srcDimension;
    uint32_t dstWidth;
    uint32_t dstHeight;

    bool operator==(const MipGenerationPass&) const = default;
};

// The passes that fill levels 1 .. mipLevels-1 of a width x height texture.
std::vector<MipGenerationPass> PlanMipGeneration(uint64_t width, uint32_t height, uint32_t mipLevels);

class GenerateMipsPSO {
public:
    explicit GenerateMipsPSO(Device& device);

    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::shared_ptr<ComputePipelineState>& GetPipelineState() const { return pipelineState; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultUAV() const { return defaultUAV.GetDescriptorHandle(); }

private:
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<ComputePipelineState> pipelineState;
    DescriptorAllocation defaultUAV;
};
