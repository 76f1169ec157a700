// Quad with texture coordinates, moved by an offset read from a root CBV.
cbuffer OffsetCB : register(b1)
{
    float2 Offset;
    float2 Unused;
};

struct VertexIn
{
    float2 Position : POSITION;
    float2 TexCoord : TEXCOORD;
};

struct VertexOut
{
    float4 Position : SV_Position;
    float2 TexCoord : TEXCOORD;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.Position = float4(input.Position + Offset, 0.5, 1.0);
    output.TexCoord = input.TexCoord;
    return output;
}
