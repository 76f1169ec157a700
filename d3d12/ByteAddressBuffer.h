#pragma once

#include "d3d12/Buffer.h"

// The 4-byte raw buffer used as the append/consume counter of a structured buffer.
class ByteAddressBuffer : public Buffer {
public:
    static constexpr uint64_t CounterSize = 4;

protected:
    explicit ByteAddressBuffer(Device& device);
};
