#pragma once
// Receivers of the human view's keyboard and pointer input, and the controller that would
// act as both for a controlled actor.

#include <cstdint>
#include <string>

struct GameTimerDelta;

class IKeyboardHandler {
public:
    virtual ~IKeyboardHandler() = default;
    // key: the low byte of the virtual-key code.
    virtual bool OnKeyDown(uint8_t key) = 0;
    virtual bool OnKeyUp(uint8_t key) = 0;
};

class IPointerHandler {
public:
    virtual ~IPointerHandler() = default;
    virtual bool OnPointerMove(uint32_t x, uint32_t y, int radius) = 0;
    // button: "PointerLeft" or "PointerRight".
    virtual bool OnPointerButtonDown(uint32_t x, uint32_t y, int radius, const std::string& button) = 0;
    virtual bool OnPointerButtonUp(uint32_t x, uint32_t y, int radius, const std::string& button) = 0;
};

class IController : public IKeyboardHandler, public IPointerHandler {
public:
    virtual void OnUpdate(const GameTimerDelta& timing) = 0;
};
