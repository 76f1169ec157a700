#pragma once
// Helpers of the resource tests on the stand-in: reading texture levels back.

#include "../FrameworkTestDevice.h"

#include <cstdint>
#include <vector>

// Tightly packed bytes of one subresource of `resource` (any state), read on the direct queue.
std::vector<uint8_t> ReadSubresource(Device& device, ID3D12Resource* resource, uint32_t subresource);
