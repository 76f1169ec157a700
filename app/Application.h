#pragma once

#include "app/ApplicationOptions.h"
#include "app/GameTimer.h"
#include "events/IEventData.h"

#include <windows.h>

#include <memory>

class Engine;
class EventManager;

// The process-wide application: owns the event manager, keeps the options and the clock,
// and runs the main loop. Each paint message of the window becomes one tick.
class Application {
public:
    explicit Application(HINSTANCE instance, ClockReader clock = &SteadyClockNanoseconds);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Empties the window registries, then destroys the event manager.
    virtual ~Application();
    // Adds EvtData_Update_Tick to the event type registry.
    virtual void RegisterEventTypes();
    // Subscribes OnWindowClose and OnPaint.
    virtual void RegisterListeners();

    // The process-wide application set by the entry point, or null.
    static Application* Get();
    static void SetGlobal(Application* application);

    bool Initialize(const ApplicationOptions& applicationOptions);
    // The main loop: shows the engine's window and pumps its messages until the quit
    // message arrives or the window has left the window registry.
    bool Run(std::shared_ptr<Engine> engine);
    // Posts the quit message.
    void OnWindowClose(IEventDataPtr event);
    // One tick: advance the clock, trigger EvtData_Update_Tick, render.
    void OnPaint(IEventDataPtr event);
    // The tick without the render: advance the clock and trigger EvtData_Update_Tick.
    void Tick();

    HINSTANCE GetInstance() const { return instance; }
    GameTimer& GetTimer() { return timer; }
    const ApplicationOptions& GetOptions() const { return options; }
    EventManager* GetEventManager() const { return eventManager.get(); }

private:
    HINSTANCE instance;
    GameTimer timer;
    std::unique_ptr<EventManager> eventManager;
    ApplicationOptions options;
};
