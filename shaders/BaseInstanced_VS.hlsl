// Instanced static meshes: the instance index list picks each instance's record.
#include "InstancedVertex.hlsli"

PixelInput main(VertexInput input, uint instanceId : SV_InstanceID)
{
    return InstancedVertex(Unskinned(input), input.TexCoord.xy, LoadInstance(instanceId));
}
