// Skinned meshes drawn one node at a time: bones first, then the node's matrices.
#include "BasicVertex.hlsli"
#include "Skinning.hlsli"

PixelInput main(VertexInput input)
{
    return BasicVertex(Skin(input), input.TexCoord.xy);
}
