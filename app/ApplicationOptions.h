#pragma once

#include <cstdint>
#include <string>

// Renderer kinds named by the options file; the engine always builds the Direct3D 12 one.
enum RendererKind : int32_t {
    RendererKind_Direct3D9 = 1,
    RendererKind_Direct3D11 = 2,
    RendererKind_Direct3D12 = 3,
    RendererKind_OpenGL = 4,
    RendererKind_Vulkan = 5,
};

// The user's options. Every part reads them from the Application's copy.
struct ApplicationOptions {
    int32_t renderer = RendererKind_Direct3D12;
    bool runFullSpeed = false;
    bool fullScreen = false;
    bool fullScreenMax = true;
    int32_t width = 800;
    int32_t height = 600;
    bool debugUI = true;
    float sfxVolume = 1.0f;
    float musicVolume = 1.0f;
};

// Overwrites the fields of `options` that `fileName` sets; the others keep their values.
// Returns true when the file was parsed and has a PlayerOptions element.
bool ReadApplicationOptions(ApplicationOptions& options, const std::wstring& fileName);
