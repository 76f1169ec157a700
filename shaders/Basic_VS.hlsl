// Static meshes drawn one node at a time.
#define WORLD_STORED_TRANSPOSED
#include "BasicVertex.hlsli"

PixelInput main(VertexInput input)
{
    return BasicVertex(Unskinned(input), input.TexCoord.xy);
}
