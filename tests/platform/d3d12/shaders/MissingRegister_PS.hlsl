// Reads t5, which the test's root signature does not provide.
Texture2D Missing : register(t5);
SamplerState PointSampler : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return Missing.Sample(PointSampler, float2(0.5, 0.5));
}
