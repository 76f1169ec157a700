/*
 * Drives the program from window messages: Run pumps them, a paint reaches OnPaint as an event and
 * becomes a clock advance, an update event and a render, and a close event posts the quit message
 * that ends Run. Initialize must come before Run, because it creates the event manager that the
 * listeners and Tick use. The process-wide pointer is only stored here; setting it transfers no
 * ownership.
 */
#include "app/Application.h"

#include "app/WindowSurface.h"
#include "d3d12/ThrowIfFailed.h"
#include "events/EventManager.h"
#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "logic/Engine.h"
#include "render/IRenderer.h"

#include <comdef.h>

#include <stdexcept>
#include <utility>

namespace {
Application* globalApplication = nullptr;
} // namespace

Application::Application(HINSTANCE moduleInstance, ClockReader clock)
    : instance(moduleInstance)
    , timer(std::move(clock))
{}

Application::~Application()
{
    // Surfaces held only by the registries go here, while the event manager that window
    // notifications are triggered on still exists.
    WindowRegistry::Clear();
    eventManager.reset();
}

Application* Application::Get()
{
    return globalApplication;
}

void Application::SetGlobal(Application* application)
{
    globalApplication = application;
}

void Application::RegisterEventTypes()
{
    RegisterEventType<EvtData_Update_Tick>();
}

void Application::RegisterListeners()
{
    eventManager->AddListener(MakeDelegate(this, &Application::OnWindowClose), EvtData_Window_Close::sk_EventType);
    eventManager->AddListener(MakeDelegate(this, &Application::OnPaint), EvtData_Paint::sk_EventType);
}

bool Application::Initialize(const ApplicationOptions& applicationOptions)
{
    // A window takes the DPI awareness of the thread that creates it, so this has to precede the
    // window's creation.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    const HRESULT comResult = CoInitialize(nullptr);
    // S_FALSE, returned when COM is already initialised on this thread, counts as success.
    if (FAILED(comResult))
        throw std::runtime_error(NarrowText(_com_error(comResult).ErrorMessage()));

    timer.Reset();
    options = applicationOptions;

    eventManager = std::make_unique<EventManager>("Qendral Event Mgr", true);
    if (!eventManager)
        return false;

    RegisterEventTypes();
    RegisterListeners();
    return true;
}

bool Application::Run(std::shared_ptr<Engine> engine)
{
    // Without an engine, a renderer or a window there is nothing to pump, and Run returns true at
    // once.
    const std::shared_ptr<IRenderer> renderer = engine ? engine->GetRenderer() : nullptr;
    const std::shared_ptr<WindowSurface> window = renderer ? renderer->GetWindow() : nullptr;
    if (!window)
        return true;

    const HWND handle = window->GetHandle();
    ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
    SetFocus(handle);

    for (;;) {
        if (window->PumpMessage())
            continue;
        // The run ends on the quit message, or once the window has left the registry
        // (its last paint was then validated by the default handling). A queue that is
        // merely empty, as while the window is minimised, does not end it.
        if (window->QuitReceived() || !WindowRegistry::Contains(handle))
            break;
        // Gives up the processor while the queue is empty instead of spinning.
        Sleep(1);
    }
    return true;
}

void Application::OnWindowClose(IEventDataPtr)
{
    PostQuitMessage(0);
}

void Application::OnPaint(IEventDataPtr)
{
    Tick();
    Engine::Get()->Render();
}

void Application::Tick()
{
    timer.Tick();
    eventManager->TriggerEvent(std::make_shared<EvtData_Update_Tick>(static_cast<const GameTimerDelta&>(timer)));
}
