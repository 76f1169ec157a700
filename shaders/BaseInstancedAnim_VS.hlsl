// Instanced skinned meshes: every instance of a group shares one pose.
#include "InstancedVertex.hlsli"
#include "Skinning.hlsli"

PixelInput main(VertexInput input, uint instanceId : SV_InstanceID)
{
    return InstancedVertex(Skin(input), input.TexCoord.xy, LoadInstance(instanceId));
}
