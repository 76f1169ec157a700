#pragma once
// Process-wide state of the runtime: the Vulkan instance, the debug layer and
// where messages go.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

namespace standin::d3d12 {

class InfoQueue;

// True once ID3D12Debug::EnableDebugLayer was called.
bool DebugLayerEnabled();
// True when the instance carries the Khronos validation layer.
bool ValidationLayerActive();

void RegisterInfoQueue(InfoQueue* queue);
void UnregisterInfoQueue(InfoQueue* queue);

// The runtime's own diagnostics (misuse caught at the API seam): printed to
// stderr for warnings and worse, and posted to every info queue.
void ReportMessage(D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_CATEGORY category, const std::string& text);
inline void ReportError(const std::string& text)
{
    ReportMessage(D3D12_MESSAGE_SEVERITY_ERROR, D3D12_MESSAGE_CATEGORY_MISCELLANEOUS, text);
}

// Number of error messages the validation layer produced so far.
uint64_t ValidationErrorCount();

} // namespace standin::d3d12
