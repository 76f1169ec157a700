// Per-pixel lighting of the transparent meshes (instanced or not), blended over what is behind
// them: the lit colour of the opaque meshes with the surface's opacity as alpha.
#include "Lighting.hlsli"

// The material's opacity times its opacity map, or times the diffuse texture's alpha when it has
// no opacity map (`diffuseTexel` is white without a diffuse texture). The diffuse colour's own
// alpha is left out: some formats repeat the opacity there.
float SurfaceOpacity(float2 texCoord, float4 diffuseTexel)
{
    if (HasTexture(TEXTURE_OPACITY))
        return MaterialOpacity * OpacityTexture.Sample(TextureSampler, texCoord).r;
    return MaterialOpacity * diffuseTexel.a;
}

float4 main(PixelInput input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    // The diffuse texture is sampled once, for the colour and the opacity.
    const float4 diffuseTexel = DiffuseTexel(input.TexCoord);
    const float3 color = ShadeSurface(input, frontFace, MaterialDiffuse * diffuseTexel).rgb;
    return float4(color, saturate(SurfaceOpacity(input.TexCoord, diffuseTexel)));
}
