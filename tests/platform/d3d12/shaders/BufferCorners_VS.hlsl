// The corners of a triangle, read by the vertex stage from a structured buffer.
StructuredBuffer<float4> Corners : register(t0);

float4 main(uint vertex : SV_VertexID) : SV_Position
{
    return Corners[vertex];
}
