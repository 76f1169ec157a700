#pragma once

#include <cstdint>

// What a size notification says about the window; the values are those of the event payload.
enum class WindowSizeKind : int32_t {
    Restored = 0,
    Minimized = 1,
    Maximized = 2,
};
