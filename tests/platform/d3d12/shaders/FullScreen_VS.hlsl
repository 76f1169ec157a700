// A full-screen triangle from the vertex index; texture coordinates run from
// (0, 0) at the top left to (1, 1) at the bottom right.
struct VertexOut
{
    float4 Position : SV_Position;
    float2 TexCoord : TEXCOORD;
};

VertexOut main(uint id : SV_VertexID)
{
    VertexOut output;
    output.TexCoord = float2((id << 1) & 2, id & 2);
    output.Position = float4(output.TexCoord * float2(2, -2) + float2(-1, 1), 0, 1);
    return output;
}
