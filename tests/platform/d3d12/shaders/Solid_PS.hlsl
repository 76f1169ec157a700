// One colour from root constants.
cbuffer ColorCB : register(b0)
{
    float4 Color;
};

float4 main() : SV_Target
{
    return Color;
}
