// Dear ImGui's vertices: display coordinates to clip space through the projection the GUI
// renderer passes as root constants; texture coordinate and colour are handed on.
cbuffer vertexBuffer : register(b0)
{
    float4x4 vertexBufferProjectionMatrix;
};

struct VS_INPUT
{
    float2 pos : POSITION;
    float2 uv : TEXCOORD;
    float4 col : COLOR;
};

struct PS_INPUT
{
    float4 pos : SV_POSITION;
    float4 col : COLOR;
    float2 uv : TEXCOORD;
};

PS_INPUT main(VS_INPUT input)
{
    PS_INPUT output;
    // The 16 values arrive row by row for row vectors; packed column-major they read as the
    // transposed matrix, which applies to a column vector.
    output.pos = mul(vertexBufferProjectionMatrix, float4(input.pos.xy, 0.0f, 1.0f));
    output.col = input.col;
    output.uv = input.uv;
    return output;
}
