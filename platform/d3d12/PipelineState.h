#pragma once
// ID3D12PipelineState: a Vulkan graphics or compute pipeline whose layout is
// built from the root signature and the registers the shaders really use.

#include "platform/d3d12/ComObject.h"
#include "platform/d3d12/RootSignature.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace standin::d3d12 {

class SpirvModule;

class PipelineState final : public DeviceChild<ID3D12PipelineState> {
public:
    explicit PipelineState(Device* device);
    ~PipelineState() override;

    HRESULT InitializeGraphics(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc);
    HRESULT InitializeCompute(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc);

    HRESULT STDMETHODCALLTYPE GetCachedBlob(ID3DBlob**) override { return E_NOTIMPL; }

    bool IsCompute() const { return compute_; }
    VkPipeline Pipeline() const { return pipeline_; }
    const std::shared_ptr<const PipelineLayoutInfo>& Layout() const { return layout_; }
    RootSignature* Root() const { return root_; }
    // Vertex buffer slots the input layout reads (0 when it reads none).
    uint32_t VertexSlots() const { return vertexSlots_; }

protected:
    bool Implements(REFIID riid) const override;

private:
    // Maps every shader binding to its root parameter; fails naming the register
    // the root signature lacks.
    bool PlanBindings(const char* call, const std::vector<const SpirvModule*>& modules);
    static bool ParseGraphicsShaders(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, SpirvModule& vs, SpirvModule& ps,
                                     std::string& error);

    bool compute_ = false;
    RootSignature* root_ = nullptr;
    std::shared_ptr<const PipelineLayoutInfo> layout_;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    uint32_t vertexSlots_ = 0;
};

} // namespace standin::d3d12
