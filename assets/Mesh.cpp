/*
 * Stores a mesh's vertex buffers by slot and works out how many elements a draw covers, from the
 * index buffer if there is one and otherwise from slot 0.
 */
#include "assets/Mesh.h"

#include "d3d12/IndexBuffer.h"
#include "d3d12/VertexBuffer.h"

Mesh::Mesh()
    : aabb(DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f), DirectX::XMFLOAT3(1.0f, 1.0f, 1.0f))
    , sphere(DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f), 1.0f)
{}

void Mesh::SetVertexBuffer(uint32_t slot, const std::shared_ptr<VertexBuffer>& vertexBuffer)
{
    vertexBuffers[slot] = vertexBuffer;
}

std::shared_ptr<VertexBuffer> Mesh::GetVertexBuffer(uint32_t slot) const
{
    auto found = vertexBuffers.find(slot);
    return found == vertexBuffers.end() ? nullptr : found->second;
}

uint32_t Mesh::GetDrawCount() const
{
    // Indices take precedence because vertices can be shared: a quad with 4 vertices and 6 indices
    // gives 6. With neither buffer the count is 0.
    if (indexBuffer)
        return static_cast<uint32_t>(indexBuffer->GetNumIndices());
    auto slot0 = GetVertexBuffer(0);
    return slot0 ? static_cast<uint32_t>(slot0->GetNumVertices()) : 0;
}
