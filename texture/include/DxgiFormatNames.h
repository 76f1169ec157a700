// Display names of DXGI formats.
#pragma once

#include <dxgiformat.h>

// The enumerator name without its "DXGI_FORMAT_" prefix ("R8G8B8A8_UNORM" for
// DXGI_FORMAT_R8G8B8A8_UNORM) for every named format; "unknown" for
// DXGI_FORMAT_UNKNOWN and for any value that names no format.
const char* DXGIFormatName(DXGI_FORMAT format) noexcept;
