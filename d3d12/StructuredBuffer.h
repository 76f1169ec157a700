#pragma once

#include "d3d12/Buffer.h"

#include <cstddef>
#include <memory>

class ByteAddressBuffer;

// An array of fixed-size records read by shaders, with its own counter buffer.
class StructuredBuffer : public Buffer {
public:
    virtual size_t GetNumElements() const { return numElements; }
    virtual size_t GetElementSize() const { return elementSize; }
    const std::shared_ptr<ByteAddressBuffer>& GetCounterBuffer() const { return counterBuffer; }

protected:
    StructuredBuffer(Device& device, ComPtr<ID3D12Resource> resource, size_t numElements, size_t elementSize);

private:
    size_t numElements;
    size_t elementSize;
    std::shared_ptr<ByteAddressBuffer> counterBuffer;
};
