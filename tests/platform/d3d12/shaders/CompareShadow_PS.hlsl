// White where the reference depth 0.5 passes the comparison with the shadow
// texture, black where it fails.
Texture2D ShadowMap : register(t0);
SamplerComparisonState ShadowSampler : register(s0);

struct PixelIn
{
    float4 Position : SV_Position;
    float2 TexCoord : TEXCOORD;
};

float4 main(PixelIn input) : SV_Target
{
    float lit = ShadowMap.SampleCmp(ShadowSampler, input.TexCoord, 0.5);
    return float4(lit, lit, lit, 1.0);
}
