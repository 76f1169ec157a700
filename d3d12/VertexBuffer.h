#pragma once

#include "d3d12/Buffer.h"

#include <cstddef>

// Vertices of one mesh with the view the input assembler binds.
class VertexBuffer : public Buffer {
public:
    D3D12_VERTEX_BUFFER_VIEW GetVertexBufferView() const { return vertexBufferView; }
    size_t GetNumVertices() const { return numVertices; }
    size_t GetVertexStride() const { return vertexStride; }

protected:
    VertexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numVertices, size_t vertexStride);

private:
    size_t numVertices;
    size_t vertexStride;
    D3D12_VERTEX_BUFFER_VIEW vertexBufferView{};
};
