// Fills up to four mip levels below SrcMipLevel in one pass. Each 8x8 group
// writes an 8x8 tile of the first destination level and reduces it through
// group-shared memory into the following levels (4x4, 2x2, 1x1).

#define BLOCK_SIZE 8

// Bits of SrcDimension: which source dimensions are odd.
#define WIDTH_HEIGHT_EVEN 0
#define WIDTH_ODD_HEIGHT_EVEN 1
#define WIDTH_EVEN_HEIGHT_ODD 2
#define WIDTH_HEIGHT_ODD 3

cbuffer GenerateMipsCB : register(b0)
{
    uint SrcMipLevel;   // the level read
    uint NumMipLevels;  // levels written, 1 to 4
    uint SrcDimension;  // odd-ness of the source level
    bool IsSRGB;        // the source view decodes sRGB; encode again before storing
    float2 TexelSize;   // 1 / size of the first destination level
};

Texture2D<float4> SrcMip : register(t0);
RWTexture2D<float4> OutMip1 : register(u0);
RWTexture2D<float4> OutMip2 : register(u1);
RWTexture2D<float4> OutMip3 : register(u2);
RWTexture2D<float4> OutMip4 : register(u3);
SamplerState LinearClampSampler : register(s0);

groupshared float gsR[64];
groupshared float gsG[64];
groupshared float gsB[64];
groupshared float gsA[64];

void StoreColor(uint index, float4 color)
{
    gsR[index] = color.r;
    gsG[index] = color.g;
    gsB[index] = color.b;
    gsA[index] = color.a;
}

float4 LoadColor(uint index)
{
    return float4(gsR[index], gsG[index], gsB[index], gsA[index]);
}

float3 LinearToSRGB(float3 x)
{
    return x < 0.0031308 ? 12.92 * x : 1.055 * pow(abs(x), 1.0 / 2.4) - 0.055;
}

float4 PackColor(float4 x)
{
    if (IsSRGB)
        return float4(LinearToSRGB(x.rgb), x.a);
    return x;
}

// Whether `texel` lies inside destination level `level` (0 = the first
// written); groups overhang small levels and must not store outside them.
bool InsideLevel(uint2 texel, uint level)
{
    uint2 size = max(uint2(round(1.0 / TexelSize)) >> level, uint2(1, 1));
    return all(texel < size);
}

[numthreads(BLOCK_SIZE, BLOCK_SIZE, 1)]
void main(uint3 groupThreadID : SV_GroupThreadID, uint3 dispatchThreadID : SV_DispatchThreadID)
{
    const uint groupIndex = groupThreadID.y * BLOCK_SIZE + groupThreadID.x;
    float4 src1 = (float4)0;

    // A bilinear sample at the centre of a 2x2 block averages it exactly. An
    // odd source dimension spreads each destination texel over three source
    // texels, so two (or four) samples cover it.
    switch (SrcDimension)
    {
    case WIDTH_HEIGHT_EVEN:
    {
        float2 uv = TexelSize * (dispatchThreadID.xy + 0.5);
        src1 = SrcMip.SampleLevel(LinearClampSampler, uv, SrcMipLevel);
        break;
    }
    case WIDTH_ODD_HEIGHT_EVEN:
    {
        float2 uv = TexelSize * (dispatchThreadID.xy + float2(0.25, 0.5));
        float2 off = TexelSize * float2(0.5, 0.0);
        src1 = 0.5 * (SrcMip.SampleLevel(LinearClampSampler, uv, SrcMipLevel) +
                      SrcMip.SampleLevel(LinearClampSampler, uv + off, SrcMipLevel));
        break;
    }
    case WIDTH_EVEN_HEIGHT_ODD:
    {
        float2 uv = TexelSize * (dispatchThreadID.xy + float2(0.5, 0.25));
        float2 off = TexelSize * float2(0.0, 0.5);
        src1 = 0.5 * (SrcMip.SampleLevel(LinearClampSampler, uv, SrcMipLevel) +
                      SrcMip.SampleLevel(LinearClampSampler, uv + off, SrcMipLevel));
        break;
    }
    default:
    {
        float2 uv = TexelSize * (dispatchThreadID.xy + float2(0.25, 0.25));
        float2 off = TexelSize * 0.5;
        src1 = SrcMip.SampleLevel(LinearClampSampler, uv, SrcMipLevel);
        src1 += SrcMip.SampleLevel(LinearClampSampler, uv + float2(off.x, 0.0), SrcMipLevel);
        src1 += SrcMip.SampleLevel(LinearClampSampler, uv + float2(0.0, off.y), SrcMipLevel);
        src1 += SrcMip.SampleLevel(LinearClampSampler, uv + off, SrcMipLevel);
        src1 *= 0.25;
        break;
    }
    }

    if (InsideLevel(dispatchThreadID.xy, 0))
        OutMip1[dispatchThreadID.xy] = PackColor(src1);
    if (NumMipLevels == 1)
        return;
    StoreColor(groupIndex, src1);
    GroupMemoryBarrierWithGroupSync();

    // Threads with even x and y reduce 2x2 tiles into the second level.
    if ((groupIndex & 0x9) == 0)
    {
        float4 src2 = LoadColor(groupIndex + 0x01);
        float4 src3 = LoadColor(groupIndex + 0x08);
        float4 src4 = LoadColor(groupIndex + 0x09);
        src1 = 0.25 * (src1 + src2 + src3 + src4);
        if (InsideLevel(dispatchThreadID.xy / 2, 1))
            OutMip2[dispatchThreadID.xy / 2] = PackColor(src1);
        StoreColor(groupIndex, src1);
    }
    if (NumMipLevels == 2)
        return;
    GroupMemoryBarrierWithGroupSync();

    // Threads at multiples of 4 reduce into the third level.
    if ((groupIndex & 0x1B) == 0)
    {
        float4 src2 = LoadColor(groupIndex + 0x02);
        float4 src3 = LoadColor(groupIndex + 0x10);
        float4 src4 = LoadColor(groupIndex + 0x12);
        src1 = 0.25 * (src1 + src2 + src3 + src4);
        if (InsideLevel(dispatchThreadID.xy / 4, 2))
            OutMip3[dispatchThreadID.xy / 4] = PackColor(src1);
        StoreColor(groupIndex, src1);
    }
    if (NumMipLevels == 3)
        return;
    GroupMemoryBarrierWithGroupSync();

    // The first thread reduces the group into the fourth level.
    if (groupIndex == 0)
    {
        float4 src2 = LoadColor(groupIndex + 0x04);
        float4 src3 = LoadColor(groupIndex + 0x20);
        float4 src4 = LoadColor(groupIndex + 0x24);
        src1 = 0.25 * (src1 + src2 + src3 + src4);
        if (InsideLevel(dispatchThreadID.xy / 8, 3))
            OutMip4[dispatchThreadID.xy / 8] = PackColor(src1);
    }
}
