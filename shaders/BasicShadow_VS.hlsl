// Depth of static meshes seen from the shadow camera.
#include "ShadowVertex.hlsli"

float4 main(VertexInput input) : SV_Position
{
    return mul(float4(input.Position, 1.0f), WorldViewProjection);
}
