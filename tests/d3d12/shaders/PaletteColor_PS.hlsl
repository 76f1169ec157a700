// One colour picked from a palette in a descriptor table by a root constant.
StructuredBuffer<float4> Palette : register(t0);

cbuffer PickCB : register(b1)
{
    uint Index;
};

float4 main() : SV_Target
{
    return Palette[Index];
}
