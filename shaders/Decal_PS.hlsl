// Lit decals: cut out where the diffuse texture is mostly transparent; both faces are lit.
#include "Lighting.hlsli"

float4 main(PixelInput input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    const float4 albedo = Albedo(input.TexCoord);
    clip(albedo.a - 0.5f);
    return ShadeSurface(input, frontFace, albedo);
}
