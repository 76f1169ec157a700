// Per-pixel lighting of the transparent meshes (instanced or not), blended over what is behind
// them: the lit colour of the opaque meshes with the surface's opacity as alpha.
#include "Lighting.hlsli"

// The material's opacity times its opacity map, or times the diffuse texture's alpha when it has
// no opacity map. The diffuse colour's own alpha is left out: some formats repeat the opacity there.
float SurfaceOpacity(float2 texCoord)
{
    if (HasTexture(TEXTURE_OPACITY))
        return MaterialOpacity * OpacityTexture.Sample(TextureSampler, texCoord).r;
    if (HasTexture(TEXTURE_DIFFUSE))
        return MaterialOpacity * DiffuseTexture.Sample(TextureSampler, texCoord).a;
    return MaterialOpacity;
}

float4 main(PixelInput input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    return float4(ShadePixel(input, frontFace).rgb, saturate(SurfaceOpacity(input.TexCoord)));
}
