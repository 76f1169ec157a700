#pragma once

#include <cstdint>

// Input payloads carried by the keyboard and mouse events. Positions are in
// client pixels of the window the message came from.

struct KeyboardState {
    uint32_t key = 0;       // virtual-key code
    uint32_t character = 0; // character the key produces, 0 when none
    uint32_t state = 0;     // 1 pressed, 0 released
    bool control = false;
    bool shift = false;
    bool alt = false;
};

struct MouseMotionState {
    bool left = false;
    bool middle = false;
    bool right = false;
    bool control = false;
    bool shift = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t relX = 0; // movement since the previous motion event of the window
    int32_t relY = 0;
};

struct MouseButtonState {
    uint32_t button = 0; // 1 left, 2 right, 3 middle, 0 other
    uint32_t state = 0;  // 1 pressed, 0 released
    bool left = false;   // buttons held at the time of the message
    bool middle = false;
    bool right = false;
    bool control = false;
    bool shift = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct MouseWheelState {
    float wheelDelta = 0.0f; // notches (raw delta / 120), positive away from the user
    bool left = false;
    bool middle = false;
    bool right = false;
    bool control = false;
    bool shift = false;
    int32_t x = 0;
    int32_t y = 0;
};
