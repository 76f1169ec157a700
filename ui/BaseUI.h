#pragma once
// Common base of the debug menus: a screen element that draws one Dear ImGui window inside
// the human view's GUI frame and keeps a weak reference to the view's process manager.

#include "logic/IScreenElement.h"

#include <memory>

class ProcessManager;
class HumanView;

class BaseUI : public IScreenElement {
public:
    explicit BaseUI(std::shared_ptr<ProcessManager> processManager);

    HRESULT OnRestore() override { return 0; }
    HRESULT OnLostDevice() override { return 0; }
    void OnUpdate(const GameTimerDelta&) override {}
    // Each menu has a fixed z-order.
    void SetZOrder(int32_t) override {}
    bool IsVisible() const override { return visible; }
    void SetVisible(bool newVisible) override { visible = newVisible; }
    int32_t OnMsgProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

    bool IsWindowShown() const { return showWindow; }
    void ShowWindow(bool show) { showWindow = show; }

protected:
    // True when the window should be drawn now: it is shown and a GUI frame is open on the
    // current Dear ImGui context (a view without a GUI draws no menus).
    bool CanDraw() const;
    // The engine logic's first human view, or null.
    static std::shared_ptr<HumanView> FirstHumanView();

    bool visible = true;
    bool showWindow = true;
    std::weak_ptr<ProcessManager> processManager;
};
