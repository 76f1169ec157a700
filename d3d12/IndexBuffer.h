#pragma once

#include "d3d12/Buffer.h"

#include <cstddef>

// Indices of one mesh (16- or 32-bit) with the view the input assembler binds.
class IndexBuffer : public Buffer {
public:
    D3D12_INDEX_BUFFER_VIEW GetIndexBufferView() const { return indexBufferView; }
    size_t GetNumIndices() const { return numIndices; }
    DXGI_FORMAT GetIndexFormat() const { return indexFormat; }

protected:
    IndexBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numIndices, DXGI_FORMAT indexFormat);

private:
    size_t numIndices;
    DXGI_FORMAT indexFormat;
    D3D12_INDEX_BUFFER_VIEW indexBufferView{};
};
