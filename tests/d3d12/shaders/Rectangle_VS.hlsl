// A screen rectangle (two triangles from the vertex index), placed by a
// constant buffer given by address.
cbuffer RectangleCB : register(b0)
{
    float4 Bounds; // left, top, right, bottom in clip space
};

float4 main(uint vertexId : SV_VertexID) : SV_Position
{
    // Clockwise on screen: top-left, top-right, bottom-left, then bottom-left,
    // top-right, bottom-right.
    const bool right = vertexId == 1 || vertexId == 4 || vertexId == 5;
    const bool bottom = vertexId == 2 || vertexId == 3 || vertexId == 5;
    return float4(right ? Bounds.z : Bounds.x, bottom ? Bounds.w : Bounds.y, 0.5, 1.0);
}
