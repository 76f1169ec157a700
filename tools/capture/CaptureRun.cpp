// A capture replays the program's own tick on a clock that advances by a fixed step and
// never reads the time of day: the logic (actors, particles, the animation player, the
// processes) updates every tick exactly as in the program, while the scene pass with its
// shadows and, when asked, the debug menus draw only the ticks that are captured (plus two
// before each with the menus, for Dear ImGui to settle its windows). The music is never
// opened, so nothing follows its position. Each captured frame is read back before it is
// presented and written as PNG.
#include "tools/capture/CaptureRun.h"

#include "app/Application.h"
#include "app/ProgramDirectory.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/RenderTarget.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureReadback.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "render/GUI.h"
#include "render/IRenderer.h"

#include <DirectXTex.h>
#include <imgui.h>

#include <windows.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

namespace {

// The same draws of the random numbers on every run (the needle's first orientation).
constexpr uint32_t kRandomSeed = 20;
// Frames drawn before a captured one when the menus are shown.
constexpr int64_t kMenuSettleFrames = 2;
// The menus' layout as shipped, never the user's rewritten imgui.ini.
constexpr const char* kShippedMenuLayout = "imgui-layout.ini";

// The program's engine, silent, loading the capture's world with seeded random numbers.
class CaptureEngine final : public Engine {
public:
    explicit CaptureEngine(std::string worldFile)
        : world(std::move(worldFile))
    {}

    std::shared_ptr<IEngineLogic> CreateLogic() override
    {
        std::shared_ptr<IEngineLogic> logic = Engine::CreateLogic();
        if (const auto base = std::dynamic_pointer_cast<BaseEngineLogic>(logic)) {
            base->SetMainMenuWorld(world);
            base->SeedRandom(kRandomSeed);
            // A world that does not load ends the capture after this tick, with the reason.
            base->SetQuitRequest([](int) {});
        }
        return logic;
    }

protected:
    void SendMusicCommand(const std::wstring&) override {}

private:
    std::string world;
};

// The application and the engine, torn down in the program's order: logic, engine with its
// renderer and window, then the application with the event manager.
struct CaptureSession {
    std::unique_ptr<Application> application;
    std::shared_ptr<CaptureEngine> engine;

    ~CaptureSession()
    {
        if (engine)
            engine->Shutdown();
        Engine::SetGlobal(nullptr);
        engine.reset();
        application.reset();
        Application::SetGlobal(nullptr);
    }
};

std::shared_ptr<HumanView> FindHumanView(const Engine& engine)
{
    for (const std::shared_ptr<IEngineView>& view : engine.GetViews()) {
        if (auto human = std::dynamic_pointer_cast<HumanView>(view))
            return human;
    }
    return nullptr;
}

// Before the first frame: the menus take the shipped layout and write no file.
bool UseShippedMenuLayout(const Engine& engine)
{
    const std::shared_ptr<HumanView> view = FindHumanView(engine);
    if (!view || !view->GetGui())
        return true;
    std::error_code error;
    if (!std::filesystem::is_regular_file(kShippedMenuLayout, error)) {
        std::cerr << "kelvane-capture: " << kShippedMenuLayout << " is missing from the run directory\n";
        return false;
    }
    view->GetGui()->MakeCurrent();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::LoadIniSettingsFromDisk(kShippedMenuLayout);
    return true;
}

bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba)
{
    const DirectX::Image image{width, height, DXGI_FORMAT_R8G8B8A8_UNORM, width * 4u, rgba.size(), rgba.data()};
    const HRESULT result = DirectX::SaveToWICFile(image, DirectX::WIC_FLAGS_NONE,
                                                  DirectX::GetWICCodec(DirectX::WIC_CODEC_PNG), path.wstring().c_str());
    if (FAILED(result)) {
        std::cerr << "kelvane-capture: could not write " << path.string() << " (error 0x" << std::hex
                  << static_cast<uint32_t>(result) << std::dec << ")\n";
        return false;
    }
    std::cout << path.string() << '\n';
    return true;
}

// Draws the current tick; returns false when a captured frame could not be read or written.
bool DrawTick(CaptureSession& session, const std::optional<std::filesystem::path>& capturePath)
{
    if (!capturePath) {
        session.engine->Render();
        return true;
    }
    std::optional<TextureReadback> readback;
    session.engine->Render([&readback](CommandList& list, const RenderTarget& target) {
        readback.emplace(list, *target.GetTexture(AttachmentPoint::Color0));
    });
    if (!readback) {
        std::cerr << "kelvane-capture: the engine drew no frame\n";
        return false;
    }
    session.engine->GetRenderer()->GetDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).Flush();
    std::vector<uint8_t> rgba = readback->ReadRgba8(ReadbackAlpha::Opaque);
    return WritePng(*capturePath, readback->GetWidth(), readback->GetHeight(), rgba);
}

} // namespace

int RunCapture(const CaptureOptions& options)
{
    std::error_code error;
    const std::filesystem::path outputDirectory = std::filesystem::absolute(options.outputDirectory, error);
    if (error || !std::filesystem::is_directory(outputDirectory, error)) {
        std::cerr << "kelvane-capture: no folder " << options.outputDirectory.string() << " to write into\n";
        return 1;
    }

    const HMODULE module = GetModuleHandleW(nullptr);
    ChangeToProgramDirectory(module);
    ApplicationOptions applicationOptions; // 800 x 600, whatever the user's options file says
    applicationOptions.debugUI = options.menus;

    int64_t now = 0;
    CaptureSession session;
    session.application = std::make_unique<Application>(module, [&now] { return now; });
    Application::SetGlobal(session.application.get());
    session.engine = std::make_shared<CaptureEngine>(options.world);
    Engine::SetGlobal(session.engine);
    if (!session.application->Initialize(applicationOptions) ||
        !session.engine->Initialize(MakeMainWindowConfig(module, applicationOptions)))
        return 1;

    std::set<int64_t> drawn;
    for (double seconds : options.times) {
        const int64_t tick = CaptureTick(seconds, options.framesPerSecond);
        for (int64_t settle = options.menus ? kMenuSettleFrames : 0; settle >= 0; --settle)
            drawn.insert(tick - settle);
    }
    const int64_t lastTick = *drawn.rbegin();
    for (int64_t tick = 1; tick <= lastTick; ++tick) {
        now = tick * 1'000'000'000 / options.framesPerSecond;
        session.application->Tick();
        if (tick == 1) {
            const auto logic = std::dynamic_pointer_cast<BaseEngineLogic>(session.engine->GetLogic());
            if (!logic || !logic->GetLastLoadError().empty() || !UseShippedMenuLayout(*session.engine))
                return 1;
        }
        std::optional<std::filesystem::path> capturePath;
        for (double seconds : options.times) {
            if (CaptureTick(seconds, options.framesPerSecond) == tick)
                capturePath = outputDirectory / CaptureFileName(options, seconds);
        }
        if ((options.everyFrame || drawn.count(tick)) && !DrawTick(session, capturePath))
            return 1;
    }
    return 0;
}
