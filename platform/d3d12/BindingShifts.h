#pragma once
// Where the shader build puts each HLSL register class among a descriptor set's bindings:
// binding = register + the shift of its class (set = register space). cmake/Shaders.cmake
// reads the shifts from this file for glslang's --stb, --ssb and --suavb, so that the
// build and the pipeline code cannot disagree. Keep one `constexpr uint32_t kName = N;`
// per line: that is what the build reads.

#include <cstdint>

namespace standin::d3d12 {

constexpr uint32_t kCbvBindingShift = 0;      // b registers
constexpr uint32_t kSrvBindingShift = 32;     // t registers
constexpr uint32_t kSamplerBindingShift = 64; // s registers
constexpr uint32_t kUavBindingShift = 96;     // u registers
// Registers of one class that fit below the next class's shift.
constexpr uint32_t kRegistersPerClass = 32;

static_assert(kSrvBindingShift >= kCbvBindingShift + kRegistersPerClass &&
                  kSamplerBindingShift >= kSrvBindingShift + kRegistersPerClass &&
                  kUavBindingShift >= kSamplerBindingShift + kRegistersPerClass,
              "register classes must not overlap");

} // namespace standin::d3d12
