// Unlit meshes: material and texture colour plus emission, fogged.
#include "Lighting.hlsli"

float4 main(PixelInput input) : SV_Target
{
    const float4 albedo = Albedo(input.TexCoord);
    const float3 color = albedo.rgb + EmissiveColor(input.TexCoord);
    return ApplyFog(EncodeForDisplay(color), input.PositionVS, albedo.a * MaterialOpacity);
}
