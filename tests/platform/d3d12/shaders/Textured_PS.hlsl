// Texture from a descriptor table, sampled with a static sampler, times a
// tint passed as root constants.
cbuffer TintCB : register(b0)
{
    float4 Tint;
};

Texture2D Source : register(t0);
SamplerState PointSampler : register(s0);

struct PixelIn
{
    float4 Position : SV_Position;
    float2 TexCoord : TEXCOORD;
};

float4 main(PixelIn input) : SV_Target
{
    return Source.Sample(PointSampler, input.TexCoord) * Tint;
}
