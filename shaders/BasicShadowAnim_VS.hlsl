// Depth of skinned meshes seen from the shadow camera.
#include "ShadowVertex.hlsli"
#include "Skinning.hlsli"

float4 main(VertexInput input) : SV_Position
{
    return mul(Skin(input).Position, WorldViewProjection);
}
