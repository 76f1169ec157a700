#pragma once
// Interface of a game view: something that presents the game (the human view on screen).

#include "actors/ActorTypes.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

struct GameTimerDelta;
class CommandList;

// View type reported by GetType.
constexpr uint32_t kHumanViewType = 0;

class IEngineView {
public:
    // Result codes are negative on failure.
    virtual HRESULT OnRestore() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) = 0;
    virtual void OnUpdate(const GameTimerDelta& timing) = 0;
    virtual uint32_t GetType() = 0;
    // The text lives for the whole process.
    virtual const std::string& GetViewName() = 0;
    virtual int32_t GetId() = 0;
    virtual void OnAttach(int32_t viewId, ActorId actorId) = 0;
    // Nonzero when the view consumed the message.
    virtual int32_t OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~IEngineView() = default;
};
