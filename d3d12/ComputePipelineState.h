/*
 * A pipeline state holding a single compute shader, which answers null or false for every other
 * shader type until Create compiles it.
 */
#pragma once

#include "d3d12/PipelineStateObject.h"

class ComputePipelineState : public PipelineStateObject {
public:
    // Accepts only a compute shader.
    void SetShader(const std::shared_ptr<Shader>& shader) override;
    std::shared_ptr<Shader> GetShader(ShaderType type) const override;
    bool HasShader(ShaderType type) const override;
    void Create() override;

protected:
    using PipelineStateObject::PipelineStateObject;

private:
    std::shared_ptr<Shader> computeShader;
};
