// The program's entry point: fixes the working directory, reads the options, creates the
// application and the engine, runs the main loop and tears everything down in order.

#include "app/Application.h"
#include "app/ApplicationOptions.h"
#include "app/ProgramDirectory.h"
#include "app/WindowSurfaceConfig.h"
#include "logic/Engine.h"

#include <windows.h>
#include <dxgi1_3.h>
#include <dxgidebug.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {
// At process exit: lists the graphics objects that are still alive, when the graphics
// debug layer offers its debug interface.
void ReportLiveGraphicsObjects()
{
    IDXGIDebug* debug = nullptr;
    if (SUCCEEDED(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&debug))) && debug) {
        debug->ReportLiveObjects(DXGI_DEBUG_ALL, DXGI_DEBUG_RLO_IGNORE_INTERNAL);
        debug->Release();
    }
}

// Keeps the process-wide pointer in step with the application's lifetime, also when
// start-up is left by an exception.
struct GlobalApplication {
    std::unique_ptr<Application> application;

    explicit GlobalApplication(HMODULE module)
        : application(std::make_unique<Application>(module))
    {
        Application::SetGlobal(application.get());
    }

    ~GlobalApplication() { Destroy(); }

    void Destroy()
    {
        application.reset();
        Application::SetGlobal(nullptr);
    }
};

int RunProgram(HINSTANCE instance)
{
    const HMODULE module = GetModuleHandleW(nullptr);
    ChangeToProgramDirectory(module);

    // A missing or unusable options file leaves the defaults in place.
    ApplicationOptions options;
    ReadApplicationOptions(options, L"application_options.xml");

    const WindowSurfaceConfig config = MakeMainWindowConfig(instance, options);

    GlobalApplication global(module);
    const bool applicationReady = global.application->Initialize(options);

    std::shared_ptr<Engine> engine = Engine::Get();
    if (!applicationReady || !engine)
        return -1;

    // Shutdown runs in this order also when start-up or the loop throws: the logic with its
    // views and actors, the engine with its renderer and window, then the application
    // with the event manager.
    struct Teardown {
        std::shared_ptr<Engine>& engine;
        GlobalApplication& global;
        ~Teardown()
        {
            engine->Shutdown();
            Engine::SetGlobal(nullptr);
            engine.reset();
            global.Destroy();
        }
    } teardown{engine, global};

    // A failed initialisation has already told the user why.
    if (!engine->Initialize(config))
        return -1;
    global.application->Run(engine);
    return 0;
}

std::wstring WideMessage(const char* text)
{
    std::wstring wide = WidenText(text ? text : "");
    return wide.empty() ? L"Unknown error" : wide;
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    int exitCode = -1;
    try {
        exitCode = RunProgram(instance);
    } catch (const std::exception& error) {
        MessageBoxW(HWND{}, WideMessage(error.what()).c_str(), L"Error", MB_OK | MB_ICONERROR);
        return -1;
    } catch (...) {
        MessageBoxW(HWND{}, L"Unknown error during start-up.", L"Error", MB_OK | MB_ICONERROR);
        return -1;
    }
    std::atexit(&ReportLiveGraphicsObjects);
    return exitCode;
}

#ifndef _WIN32
// Without the Windows GUI entry, the process starts here and enters the same sequence.
int main()
{
    return wWinMain(GetModuleHandleW(nullptr), HINSTANCE{}, nullptr, SW_SHOWDEFAULT);
}
#endif
