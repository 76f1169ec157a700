#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

class WindowSurface;
class Device;
class CommandList;
class RenderTarget;

// The renderer seen by the engine, the views and the menus. Objects are owned through
// shared pointers that were created with their concrete type, so the destructor is not
// virtual; it is protected so that nobody deletes through this interface.
class IRenderer {
public:
    virtual bool Initialize(std::shared_ptr<WindowSurface> window) = 0;
    virtual void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) = 0;
    virtual void SetBackgroundColor(float red, float green, float blue, float alpha) = 0;
    virtual std::array<float, 4> GetBackgroundColor() const = 0;
    virtual HRESULT OnRestore() = 0;
    virtual void Shutdown() = 0;
    // Prepares the frame's targets in the given list; false means nothing should be drawn.
    virtual bool PreRender(const std::shared_ptr<CommandList>& commandList) = 0;
    virtual bool Present() = 0;
    virtual bool PostRender() = 0;
    virtual std::shared_ptr<WindowSurface> GetWindow() const = 0;
    virtual RenderTarget& GetRenderTarget() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // The graphics device whose direct queue records and runs each frame.
    virtual std::shared_ptr<Device> GetDevice() const = 0;

protected:
    IRenderer() = default;
    IRenderer(const IRenderer&) = default;
    IRenderer& operator=(const IRenderer&) = default;
    ~IRenderer() = default;
};
