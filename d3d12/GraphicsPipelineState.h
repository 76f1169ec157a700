#pragma once

#include "d3d12/PipelineStateObject.h"

class GraphicsPipelineState : public PipelineStateObject {
public:
    // Stores a vertex, pixel, domain, hull or geometry shader in its slot;
    // a shader of any other type is ignored.
    void SetShader(const std::shared_ptr<Shader>& shader) override;
    std::shared_ptr<Shader> GetShader(ShaderType type) const override;
    bool HasShader(ShaderType type) const override;
    // Builds the Direct3D pipeline; throws std::out_of_range when the pixel
    // shader carries no depth-stencil format.
    void Create() override;

    // The description Create submits (exposed for inspection).
    D3D12_GRAPHICS_PIPELINE_STATE_DESC BuildDesc() const;

protected:
    using PipelineStateObject::PipelineStateObject;

private:
    std::shared_ptr<Shader> vertexShader;
    std::shared_ptr<Shader> pixelShader;
    std::shared_ptr<Shader> domainShader;
    std::shared_ptr<Shader> hullShader;
    std::shared_ptr<Shader> geometryShader;
};
