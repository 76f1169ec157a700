// Per-pixel lighting of the instanced meshes (the same shading as the non-instanced ones).
#include "Lighting.hlsli"

float4 main(PixelInput input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    return ShadePixel(input, frontFace);
}
