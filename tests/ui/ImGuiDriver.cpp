#include "ImGuiDriver.h"

#include <imgui_internal.h>

#include <fstream>
#include <iterator>

namespace {
// Key indices of the headless key map (any distinct values below 512 do).
constexpr int kKeyIndex[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
} // namespace

ImGuiDriver::ImGuiDriver(std::filesystem::path textLog)
    : logFile(std::move(textLog))
{
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing read or written
    io.DisplaySize = ImVec2(1280, 1024);
    io.DeltaTime = 1.0f / 60.0f;
    for (int key = 0; key < ImGuiKey_COUNT; ++key)
        io.KeyMap[key] = kKeyIndex[key];
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

ImGuiDriver::~ImGuiDriver()
{
    ImGui::DestroyContext(context);
}

std::string ImGuiDriver::RunFrame(const std::function<void()>& draw, const std::function<void()>& beforeDraw)
{
    ImGui::SetCurrentContext(context);
    ImGui::NewFrame();
    if (beforeDraw)
        beforeDraw();
    // Dear ImGui ends logging when a window ends and drops its buffer then, so the text goes
    // to a file. Depth 0: logging must not open tree entries by itself.
    std::filesystem::remove(logFile);
    ImGui::LogToFile(0, logFile.c_str());
    draw();
    ImGui::LogFinish();
    ImGui::Render();
    std::ifstream file(logFile);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string ImGuiDriver::Frame(const std::function<void()>& draw)
{
    return RunFrame(draw, nullptr);
}

ImGuiID ImGuiDriver::Id(const char* window, std::initializer_list<IdPart> path)
{
    ImGuiID id = ImHashStr(window);
    for (const IdPart& part : path) {
        if (const auto* label = std::get_if<const char*>(&part))
            id = ImHashStr(*label, 0, id);
        else if (const auto* number = std::get_if<int>(&part))
            id = ImHashData(number, sizeof(int), id);
        else {
            const void* pointer = std::get<const void*>(part);
            id = ImHashData(&pointer, sizeof(pointer), id);
        }
    }
    return id;
}

void ImGuiDriver::SetOpen(const char* window, std::initializer_list<IdPart> path, bool open)
{
    ImGui::SetCurrentContext(context);
    if (ImGuiWindow* found = ImGui::FindWindowByName(window))
        found->StateStorage.SetInt(Id(window, path), open ? 1 : 0);
}

void ImGuiDriver::Key(ImGuiKey key, bool down)
{
    ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[key]] = down;
}

std::string ImGuiDriver::Type(ImGuiID widget, const std::string& text, const std::function<void()>& draw)
{
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // As when navigation asks the widget for text input (Ctrl+click on a slider does the same).
    RunFrame(draw, [&] {
        context->NavActivateInputId = widget;
        context->NavActivateId = widget;
    });
    // Select everything shown, then replace it.
    io.KeyCtrl = true;
    Key(ImGuiKey_A, true);
    RunFrame(draw, nullptr);
    Key(ImGuiKey_A, false);
    io.KeyCtrl = false;
    io.AddInputCharactersUTF8(text.c_str());
    RunFrame(draw, nullptr);
    Key(ImGuiKey_Enter, true);
    RunFrame(draw, nullptr);
    Key(ImGuiKey_Enter, false);
    return RunFrame(draw, nullptr);
}

std::string ImGuiDriver::Press(ImGuiID button, const std::function<void()>& draw)
{
    return RunFrame(draw, [&] {
        context->NavActivateId = button;
        context->NavActivateDownId = button;
        context->NavActivatePressedId = button;
    });
}
