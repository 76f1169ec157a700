#pragma once

#include "app/WindowSurface.h"
#include "render/IRenderer.h"

#include <stdexcept>

// A renderer that draws nothing. It keeps the window and the background colour so the
// program runs, ticks and presents (as a no-op) where no graphics device is used.
class NullRenderer final : public IRenderer {
public:
    bool Initialize(std::shared_ptr<WindowSurface> windowSurface) override
    {
        window = std::move(windowSurface);
        if (!window)
            return false;
        width = static_cast<uint32_t>(window->GetWidth());
        height = static_cast<uint32_t>(window->GetHeight());
        return true;
    }

    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override
    {
        backgroundColor = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
    }

    void SetBackgroundColor(float red, float green, float blue, float alpha) override
    {
        backgroundColor = {red, green, blue, alpha};
    }

    std::array<float, 4> GetBackgroundColor() const override { return backgroundColor; }
    HRESULT OnRestore() override { return S_OK; }
    void Shutdown() override {}
    bool PreRender(const std::shared_ptr<CommandList>&) override { return false; }
    bool Present() override { return true; }
    bool PostRender() override { return true; }
    std::shared_ptr<WindowSurface> GetWindow() const override { return window; }

    RenderTarget& GetRenderTarget() override
    {
        throw std::logic_error("NullRenderer::GetRenderTarget: this renderer has no render target");
    }

    // The window's client size when the renderer was initialised.
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    std::shared_ptr<Device> GetDevice() const override { return nullptr; }

private:
    std::shared_ptr<WindowSurface> window;
    std::array<float, 4> backgroundColor{0.4f, 0.6f, 0.9f, 1.0f};
    uint32_t width = 0;
    uint32_t height = 0;
};
