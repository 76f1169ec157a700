// Per-pixel lighting of the non-instanced meshes.
#include "Lighting.hlsli"

float4 main(PixelInput input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    return ShadePixel(input, frontFace);
}
