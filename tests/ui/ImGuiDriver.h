#pragma once
// Runs real Dear ImGui frames without a window or a renderer and drives widgets the way a user
// would: opening headers and tree entries, typing values into sliders and fields (what Ctrl+click
// or Tab then typing does), pressing buttons. Each frame's shown text is captured through Dear
// ImGui's own text logging, so tests can read labels and formatted values.

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>

class ImGuiDriver {
public:
    // A step of a widget's ID path: a label (or pushed string), a pushed integer or pointer.
    using IdPart = std::variant<const char*, int, const void*>;

    // `textLog`: a scratch file through which each frame's text is captured.
    explicit ImGuiDriver(std::filesystem::path textLog);
    ~ImGuiDriver();
    ImGuiDriver(const ImGuiDriver&) = delete;
    ImGuiDriver& operator=(const ImGuiDriver&) = delete;

    // One frame in which `draw` emits the windows; returns the text the frame showed.
    std::string Frame(const std::function<void()>& draw);

    // The ID of a widget inside a window: the labels and pushed IDs on the way to it.
    static ImGuiID Id(const char* window, std::initializer_list<IdPart> path);

    // Sets the open state of a header or tree entry (kept by its window) for the next frames.
    void SetOpen(const char* window, std::initializer_list<IdPart> path, bool open);

    // Puts the widget into text input, selects what it shows, types `text` and presses Enter,
    // one frame per step. Returns the text of the last frame.
    std::string Type(ImGuiID widget, const std::string& text, const std::function<void()>& draw);
    // Activates a button. Returns the text of the frame.
    std::string Press(ImGuiID button, const std::function<void()>& draw);

private:
    std::string RunFrame(const std::function<void()>& draw, const std::function<void()>& beforeDraw);
    void Key(ImGuiKey key, bool down);

    std::filesystem::path logFile;
    ImGuiContext* context = nullptr;
};
