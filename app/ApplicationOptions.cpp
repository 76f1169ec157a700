/*
 * Loads the user's options from an XML file on top of the values already in the struct.
 * ReadApplicationOptions checks the document and its root element, then passes the Graphics and
 * Sound sections to a helper each. Those helpers use the current field as the default, so a
 * partial file changes just what it names.
 */
#include "app/ApplicationOptions.h"

#include <pugixml.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace {
// Exact, case-sensitive renderer names of the options file.
constexpr std::array<std::pair<std::string_view, int32_t>, 5> kRendererNames{{
    {"Direct3D 9", RendererKind_Direct3D9},
    {"Direct3D 11", RendererKind_Direct3D11},
    {"Direct3D 12", RendererKind_Direct3D12},
    {"OpenGL", RendererKind_OpenGL},
    {"Vulkan", RendererKind_Vulkan},
}};

void ReadGraphics(ApplicationOptions& options, const pugi::xml_node& graphics)
{
    // A missing element or an empty text yields the current value as the default.
    options.debugUI = graphics.child("DebugUI").text().as_bool(options.debugUI);
    options.fullScreenMax = graphics.child("FullScreenMax").text().as_bool(options.fullScreenMax);
    options.fullScreen = graphics.child("FullScreen").text().as_bool(options.fullScreen);
    options.runFullSpeed = graphics.child("RunFullSpeed").text().as_bool(options.runFullSpeed);
    // The default covers missing or empty text; other text that is not a number, such as "abc",
    // reads as 0.
    options.width = graphics.child("Width").text().as_int(options.width);
    options.height = graphics.child("Height").text().as_int(options.height);

    // A missing element gives an empty string, which matches no name and leaves the renderer as it
    // was.
    const std::string_view rendererText = graphics.child("Renderer").first_child().value();
    for (const auto& [name, kind] : kRendererNames) {
        // "Direct3D 11" stores 2, while "direct3d 11" matches nothing.
        if (rendererText == name) {
            options.renderer = kind;
            break;
        }
    }
}

void ReadSound(ApplicationOptions& options, const pugi::xml_node& sound)
{
    // Volumes are attributes of the Sound element, unlike the graphics settings, which are child
    // elements.
    options.musicVolume = sound.attribute("musicVolume").as_float(options.musicVolume);
    options.sfxVolume = sound.attribute("sfxVolume").as_float(options.sfxVolume);
}
} // namespace

bool ReadApplicationOptions(ApplicationOptions& options, const std::wstring& fileName)
{
    pugi::xml_document document;
    // Both early returns come before any write, so options are untouched when the result is false.
    if (!document.load_file(fileName.c_str()))
        return false;

    const pugi::xml_node playerOptions = document.child("PlayerOptions");
    if (!playerOptions)
        return false;

    // Either section may be absent; the result is still true.
    if (const pugi::xml_node graphics = playerOptions.child("Graphics"))
        ReadGraphics(options, graphics);
    if (const pugi::xml_node sound = playerOptions.child("Sound"))
        ReadSound(options, sound);
    return true;
}
