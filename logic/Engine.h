#pragma once

#include "app/ApplicationOptions.h"
#include "events/IEventData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct WindowSurfaceConfig;
class IRenderer;
class IEngineLogic;
class IEngineView;
class CommandList;
class RenderTarget;

// Ties the program together: checks the processor, creates the window, the renderer and
// the game logic, starts the music, and once per tick updates the logic and renders
// every view. One instance per process, reached through Get.
class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Releases the logic, then the renderer.
    virtual ~Engine();
    // A new game logic with its actor factory and its request handlers subscribed.
    virtual std::shared_ptr<IEngineLogic> CreateLogic();
    virtual void RegisterEventTypes();
    virtual void RegisterListeners();

    // The process-wide engine, created on first use.
    static std::shared_ptr<Engine> Get();
    // Makes `engine` the process-wide engine (null drops the process-wide reference).
    static void SetGlobal(std::shared_ptr<Engine> engine);

    // False when the processor, the window, the renderer or the logic could not be set up.
    bool Initialize(const WindowSurfaceConfig& config);
    // Per tick: ends the run after 34 s, delivers the queued events, updates the logic.
    void OnUpdate(IEventDataPtr event);
    // Sees a rendered frame before it is presented: the frame's command list, still open, and
    // the render target the views drew into (screenshots record their readback here).
    using FrameObserver = std::function<void(CommandList& commandList, const RenderTarget& target)>;

    // Per tick, after the update: every view renders, then the frame is presented.
    void Render() { Render(FrameObserver{}); }
    // The same, showing the frame to `beforePresent` (when set and the renderer has a device)
    // after the views have drawn it.
    void Render(const FrameObserver& beforePresent);
    // Closes the music and releases the logic (with its views and actors).
    void Shutdown();

    std::shared_ptr<IRenderer> GetRenderer() const { return renderer; }
    std::shared_ptr<IEngineLogic> GetLogic() const { return logic; }
    const ApplicationOptions& GetOptions() const { return options; }
    // A snapshot of the logic's views in order of addition; empty without a logic.
    std::vector<std::shared_ptr<IEngineView>> GetViews() const;

    // The music track, addressed by its path relative to the working directory.
    static const wchar_t* const kMusicPath;

protected:
    // The renderer that Initialize sets up with the window.
    virtual std::shared_ptr<IRenderer> CreateRenderer();
    // Sends one media control command; failures are ignored, the program then runs silently.
    virtual void SendMusicCommand(const std::wstring& command);

    ApplicationOptions options;
    std::shared_ptr<IRenderer> renderer;
    std::shared_ptr<IEngineLogic> logic;

private:
    bool musicOpened = false;
};
