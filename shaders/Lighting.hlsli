// Pixel stage of the lit effects: material, lights, fog, the eleven texture slots and the
// shadow comparison. The conventions are stated in Common.hlsli.
#ifndef LIGHTING_HLSLI
#define LIGHTING_HLSLI

#include "Common.hlsli"

cbuffer MaterialCB : register(b0, space1)
{
    float4 MaterialDiffuse;
    float4 MaterialSpecular;
    float4 MaterialEmissive;
    float4 MaterialAmbient;
    float4 MaterialReflectance;
    float MaterialOpacity;
    float MaterialSpecularPower;
    float MaterialIndexOfRefraction;
    float MaterialBumpIntensity;
    uint TextureFlags;
    uint MaterialPadding0;
    uint MaterialPadding1;
    uint MaterialPadding2;
};

cbuffer LightPropertiesCB : register(b1)
{
    uint NumPointLights;
    uint NumSpotLights;
    uint NumDirectionalLights;
};

cbuffer FogPropertiesCB : register(b2)
{
    float4 FogColor;
    float FogStart;
    float FogRange;
};

struct PointLight
{
    float4 PositionWS;
    float4 PositionVS;
    float4 Color;
    float ConstantAttenuation;
    float LinearAttenuation;
    float QuadraticAttenuation;
    float Padding0;
    float3 Ambient;
    float Padding1;
};

struct SpotLight
{
    float4 PositionWS;
    float4 PositionVS;
    float4 DirectionWS;
    float4 DirectionVS;
    float4 Color;
    float SpotAngle;
    float ConstantAttenuation;
    float LinearAttenuation;
    float QuadraticAttenuation;
    float3 Ambient;
    float Padding;
};

struct DirectionalLight
{
    float4 DirectionWS;
    float4 DirectionVS;
    float4 Color;
    float3 Ambient;
    float Padding;
};

StructuredBuffer<PointLight> PointLights : register(t0);
StructuredBuffer<SpotLight> SpotLights : register(t1);
StructuredBuffer<DirectionalLight> DirectionalLights : register(t2);

// One variable per slot: an array sampled both normally and by comparison would be split
// by the compiler into two differently bound copies.
Texture2D AmbientTexture : register(t3);
Texture2D EmissiveTexture : register(t4);
Texture2D DiffuseTexture : register(t5);
Texture2D SpecularTexture : register(t6);
Texture2D SpecularPowerTexture : register(t7);
Texture2D NormalTexture : register(t8);
Texture2D BumpTexture : register(t9);
Texture2D OpacityTexture : register(t10);
Texture2D DisplacementTexture : register(t11);
Texture2D MetalnessTexture : register(t12);
Texture2D<float> ShadowTexture : register(t13);

SamplerState TextureSampler : register(s0);
SamplerComparisonState ShadowSampler : register(s1);

bool HasTexture(uint flag)
{
    return (TextureFlags & flag) != 0;
}

struct SurfaceLight
{
    float3 Diffuse;
    float3 Specular;
};

float Attenuation(float constant, float linearTerm, float quadratic, float distance)
{
    const float denominator = constant + linearTerm * distance + quadratic * distance * distance;
    return denominator > 0.0f ? 1.0f / max(denominator, 1e-3f) : 1.0f;
}

// Lambert diffuse and Blinn-Phong specular of one light arriving from unit direction L.
SurfaceLight Contribution(float3 color, float3 L, float3 N, float3 V, float power)
{
    SurfaceLight light;
    const float NdotL = saturate(dot(N, L));
    light.Diffuse = color * NdotL;
    const float3 H = normalize(L + V);
    light.Specular = NdotL > 0.0f ? color * pow(saturate(dot(N, H)), power) : 0.0f;
    return light;
}

// Weights of the four gathered comparisons of one 2 x 2 block: columns weighted `x`, rows `y`
// (gather order: left bottom, right bottom, right top, left top).
float4 GatherWeights(float2 x, float2 y)
{
    return float4(x.x * y.y, x.y * y.y, x.y * y.x, x.x * y.x);
}

// Percentage-closer filter over 4 x 4 texels, so the shadow edge fades over a few texels: the
// sum of 3 x 3 bilinear comparisons one texel apart, taken as four gathers of 2 x 2 comparisons
// with each texel weighted by the bilinear weights it has in those nine (per axis 1 - f, 1, 1, f).
// Outside the map and beyond its far plane is lit.
float ShadowFactor(float4 shadowCoord)
{
    const float3 coord = shadowCoord.xyz / shadowCoord.w;
    uint width, height;
    ShadowTexture.GetDimensions(width, height);
    const float2 f = frac(coord.xy * float2(width, height) - 0.5f);
    const float2 low = 1.0f - f;
    const float4 lowLow = ShadowTexture.GatherCmp(ShadowSampler, coord.xy, coord.z, int2(-1, -1));
    const float4 highLow = ShadowTexture.GatherCmp(ShadowSampler, coord.xy, coord.z, int2(1, -1));
    const float4 lowHigh = ShadowTexture.GatherCmp(ShadowSampler, coord.xy, coord.z, int2(-1, 1));
    const float4 highHigh = ShadowTexture.GatherCmp(ShadowSampler, coord.xy, coord.z, int2(1, 1));
    const float lit = dot(lowLow, GatherWeights(float2(low.x, 1.0f), float2(low.y, 1.0f))) +
                      dot(highLow, GatherWeights(float2(1.0f, f.x), float2(low.y, 1.0f))) +
                      dot(lowHigh, GatherWeights(float2(low.x, 1.0f), float2(1.0f, f.y))) +
                      dot(highHigh, GatherWeights(float2(1.0f, f.x), float2(1.0f, f.y)));
    const bool outside = any(coord.xy < 0.0f) || any(coord.xy > 1.0f) || coord.z > 1.0f;
    return outside ? 1.0f : lit / 9.0f;
}

float3 SurfaceNormal(PixelInput input, bool frontFace)
{
    float3 N = normalize(input.NormalVS);
    if (!frontFace)
        N = -N;
    const float3 T = normalize(input.TangentVS - N * dot(input.TangentVS, N));
    const float3 B = normalize(input.BitangentVS);
    if (HasTexture(TEXTURE_NORMAL))
    {
        float3 t = NormalTexture.Sample(TextureSampler, input.TexCoord).xyz * 2.0f - 1.0f;
        if (HasTexture(TEXTURE_INVERT_NORMAL_Y))
            t.y = -t.y;
        N = normalize(t.x * T + t.y * B + t.z * N);
    }
    else if (HasTexture(TEXTURE_BUMP))
    {
        // Height slope along the tangent frame from the screen-space derivatives.
        const float height = BumpTexture.Sample(TextureSampler, input.TexCoord).r;
        const float2 dUV = float2(ddx(height), ddy(height));
        const float3 dPdx = ddx(input.PositionVS);
        const float3 dPdy = ddy(input.PositionVS);
        const float3 r1 = cross(dPdy, N);
        const float3 r2 = cross(N, dPdx);
        const float det = dot(dPdx, r1);
        const float3 gradient = sign(det) * (dUV.x * r1 + dUV.y * r2);
        N = normalize(abs(det) * N - MaterialBumpIntensity * gradient);
    }
    return N;
}

float3 EncodeForDisplay(float3 linearColor)
{
    return pow(saturate(linearColor), 1.0f / 2.2f);
}

float4 ApplyFog(float3 displayColor, float3 positionVS, float alpha)
{
    const float fog = FogRange > 0.0f ? saturate((length(positionVS) - FogStart) / FogRange)
                                      : (length(positionVS) >= FogStart ? 1.0f : 0.0f);
    return float4(lerp(displayColor, FogColor.rgb, fog), alpha);
}

// The diffuse texture's texel, or white without one.
float4 DiffuseTexel(float2 texCoord)
{
    return HasTexture(TEXTURE_DIFFUSE) ? DiffuseTexture.Sample(TextureSampler, texCoord) : 1.0f;
}

float4 Albedo(float2 texCoord)
{
    return MaterialDiffuse * DiffuseTexel(texCoord);
}

float3 EmissiveColor(float2 texCoord)
{
    if (!HasTexture(TEXTURE_EMISSIVE))
        return MaterialEmissive.rgb;
    const float3 tint = any(MaterialEmissive.rgb > 0.0f) ? MaterialEmissive.rgb : 1.0f;
    return tint * EmissiveTexture.Sample(TextureSampler, texCoord).rgb;
}

// The lit, fogged colour of one pixel of the given albedo (for shaders that read the diffuse
// texture themselves, so that it is sampled once).
float4 ShadeSurface(PixelInput input, bool frontFace, float4 albedo)
{
    const float3 N = SurfaceNormal(input, frontFace);
    const float3 P = input.PositionVS;
    const float3 V = normalize(-P);

    float power = max(MaterialSpecularPower, 1.0f);
    if (HasTexture(TEXTURE_SPECULAR_POWER))
        power = max(power * SpecularPowerTexture.Sample(TextureSampler, input.TexCoord).r, 1.0f);
    float3 specularColor = MaterialSpecular.rgb;
    if (HasTexture(TEXTURE_SPECULAR))
        specularColor *= SpecularTexture.Sample(TextureSampler, input.TexCoord).rgb;
    // Specular highlights are kept modest: the material colour defaults to white.
    specularColor *= 0.5f;

    float3 ambient = MaterialAmbient.rgb;
    float3 diffuse = 0.0f;
    float3 specular = 0.0f;

    // The shadow map darkens the directional lights (the sun casts the demo's shadows).
    const float shadow = HasTexture(TEXTURE_SHADOW) ? ShadowFactor(input.ShadowCoord) : 1.0f;
    // Each loop tests at its end: on the CPU rasteriser a loop that tests first runs its body
    // once more, masked, after the last light.
    if (NumDirectionalLights > 0)
    {
        uint d = 0;
        do
        {
            const DirectionalLight light = DirectionalLights[d];
            const SurfaceLight lit = Contribution(light.Color.rgb, normalize(-light.DirectionVS.xyz), N, V, power);
            diffuse += lit.Diffuse * shadow;
            specular += lit.Specular * shadow;
            ambient += light.Ambient;
        } while (++d < NumDirectionalLights);
    }
    if (NumPointLights > 0)
    {
        uint p = 0;
        do
        {
            const PointLight light = PointLights[p];
            const float3 toLight = light.PositionVS.xyz - P;
            const float distanceSquared = dot(toLight, toLight);
            const float inverseDistance = rsqrt(max(distanceSquared, 1e-8f));
            const float attenuation = Attenuation(light.ConstantAttenuation, light.LinearAttenuation,
                                                  light.QuadraticAttenuation, distanceSquared * inverseDistance);
            const SurfaceLight lit = Contribution(light.Color.rgb, toLight * inverseDistance, N, V, power);
            diffuse += lit.Diffuse * attenuation;
            specular += lit.Specular * attenuation;
            ambient += light.Ambient * attenuation;
        } while (++p < NumPointLights);
    }
    if (NumSpotLights > 0)
    {
        uint s = 0;
        do
        {
            const SpotLight light = SpotLights[s];
            const float3 toLight = light.PositionVS.xyz - P;
            const float distanceSquared = dot(toLight, toLight);
            const float inverseDistance = rsqrt(max(distanceSquared, 1e-8f));
            const float3 L = toLight * inverseDistance;
            const float cosAngle = dot(-L, normalize(light.DirectionVS.xyz));
            const float outer = cos(light.SpotAngle);
            const float inner = cos(light.SpotAngle * 0.8f);
            const float cone = smoothstep(outer, max(inner, outer + 1e-4f), cosAngle);
            const float attenuation = cone * Attenuation(light.ConstantAttenuation, light.LinearAttenuation,
                                                         light.QuadraticAttenuation, distanceSquared * inverseDistance);
            const SurfaceLight lit = Contribution(light.Color.rgb, L, N, V, power);
            diffuse += lit.Diffuse * attenuation;
            specular += lit.Specular * attenuation;
            ambient += light.Ambient * attenuation;
        } while (++s < NumSpotLights);
    }

    if (HasTexture(TEXTURE_AMBIENT))
        ambient *= AmbientTexture.Sample(TextureSampler, input.TexCoord).rgb;
    const float3 color = albedo.rgb * (ambient + diffuse) + specularColor * specular + EmissiveColor(input.TexCoord);
    return ApplyFog(EncodeForDisplay(color), P, albedo.a * MaterialOpacity);
}

// The lit, fogged colour of one pixel.
float4 ShadePixel(PixelInput input, bool frontFace)
{
    return ShadeSurface(input, frontFace, Albedo(input.TexCoord));
}

#endif
