// Writes into two storage images only: both must end up with format Unknown.
cbuffer Params : register(b0)
{
    float4 Tint;
};
cbuffer Extra : register(b2, space1)
{
    float Scale;
};
Texture2D<float4> Source : register(t0);
SamplerState LinearClamp : register(s0);
RWTexture2D<float4> OutMip0 : register(u0);
RWTexture2D<unorm float4> OutMip1 : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    float4 c = Source.SampleLevel(LinearClamp, float2(id.xy) / 8.0, 0) * Tint * Scale;
    OutMip0[id.xy] = c;
    OutMip1[id.xy / 2] = c;
}
