// A screen rectangle (two triangles from the vertex index), placed by a
// constant buffer given by address.
cbuffer RectangleCB : register(b0)
{
    float4 Bounds; // left, top, right, bottom in clip space
};

float4 main(uint vertexId : SV_VertexID) : SV_Position
{
    // Clockwise on screen: top-left, top-right, bottom-left, then bottom-left, top-right, bottom-right.
    const uint2 corners[6] = { uint2(0, 0), uint2(1, 0), uint2(0, 1), uint2(0, 1), uint2(1, 0), uint2(1, 1) };
    const uint2 corner = corners[vertexId];
    return float4(corner.x ? Bounds.z : Bounds.x, corner.y ? Bounds.w : Bounds.y, 0.5, 1.0);
}
