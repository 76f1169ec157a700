#pragma once
// Something a human view draws and offers input to, in ascending z-order.

#include <windows.h>

#include <cstdint>
#include <memory>

struct GameTimerDelta;
class CommandList;

class IScreenElement {
public:
    virtual ~IScreenElement() = default;
    // Result codes are negative on failure.
    virtual HRESULT OnRestore() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) = 0;
    virtual void OnUpdate(const GameTimerDelta& timing) = 0;
    virtual int32_t GetZOrder() const = 0;
    virtual void SetZOrder(int32_t zOrder) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // Nonzero when the element consumed the message.
    virtual int32_t OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool operator<(const IScreenElement& other) const { return GetZOrder() < other.GetZOrder(); }
};
