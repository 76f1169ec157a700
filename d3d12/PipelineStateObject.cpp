/*
 * Composes the error text for a failed pipeline creation, asking the derived class through
 * GetShader for each stage's shader file.
 */
#include "d3d12/PipelineStateObject.h"

std::string PipelineStateObject::CreationFailure() const
{
    std::string files;
    for (const ShaderType type : {ShaderType::Vertex, ShaderType::Hull, ShaderType::Domain, ShaderType::Geometry,
                                  ShaderType::Pixel, ShaderType::Compute}) {
        const std::shared_ptr<Shader> shader = GetShader(type);
        if (!shader || shader->GetShaderFile().empty() || shader->GetBytecode().BytecodeLength == 0)
            continue;
        // The separator precedes each file but the first, so two files read "a.cso", "b.cso".
        files += (files.empty() ? "\"" : ", \"") + shader->GetShaderFile() + "\"";
    }
    std::string text = "The pipeline state \"" + name + "\" could not be created";
    return files.empty() ? text : text + " from " + files;
}
