// Writes a recognisable pattern into four mips: red = mip * Step, green = x,
// blue = y (all in 1/255 units).
cbuffer PatternCB : register(b0)
{
    uint Step;
    uint3 Unused;
};

RWTexture2D<float4> Mip1 : register(u0);
RWTexture2D<float4> Mip2 : register(u1);
RWTexture2D<float4> Mip3 : register(u2);
RWTexture2D<float4> Mip4 : register(u3);

float4 Pattern(uint mip, uint2 xy)
{
    return float4(mip * Step, xy.x, xy.y, 255) / 255.0;
}

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Mip1[id.xy] = Pattern(1, id.xy);
    if (all(id.xy < 4)) Mip2[id.xy] = Pattern(2, id.xy);
    if (all(id.xy < 2)) Mip3[id.xy] = Pattern(3, id.xy);
    if (all(id.xy < 1)) Mip4[id.xy] = Pattern(4, id.xy);
}
