#pragma once
// The Dear ImGui context of a window and the renderer of its draw data: Dear ImGui's own
// frames drawn with the program's Direct3D 12 pipeline ("GUIRootSignature", "ImGuiPSO") over
// whatever the frame has drawn before, sampling one font texture.

#include <windows.h>

#include <d3d12.h>

#include <array>
#include <memory>

struct ImGuiContext;
struct ImDrawData;
struct ImVec2;
class CommandList;
class Device;
class GraphicsPipelineState;
class PixelShader;
class RenderTarget;
class RootSignature;
class ShaderResourceView;
class Texture;
class VertexShader;

class GUI {
public:
    // Creates the context for `window`, uploads the font atlas (with its mips) through the
    // copy queue and builds the pipeline for the formats of `renderTarget`. Throws
    // std::runtime_error("Failed to initialize ImGui") when the platform backend cannot start.
    GUI(Device& device, HWND window, const RenderTarget& renderTarget);
    // Ends the pending frame, shuts the platform backend down and destroys the context.
    virtual ~GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // Makes this object's context the current one (before a frame starts).
    void MakeCurrent() const;
    ImGuiContext* GetContext() const { return imguiContext; }

    // Ends the current Dear ImGui frame on this context and draws it onto `renderTarget`.
    void Render(const std::shared_ptr<CommandList>& commandList, const RenderTarget& renderTarget);
    // Draws given draw data (what Render draws after ending the frame).
    void RenderDrawData(const std::shared_ptr<CommandList>& commandList, const RenderTarget& renderTarget,
                        const ImDrawData& drawData);

    // Screen positions to clip space for a display at `position` of `size`: 16 floats, row by row.
    static std::array<float, 16> ProjectionMatrix(const ImVec2& position, const ImVec2& size);

    const std::shared_ptr<Texture>& GetFontTexture() const { return fontTexture; }
    const std::shared_ptr<GraphicsPipelineState>& GetPipelineState() const { return pipelineState; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }

private:
    void UploadFontTexture();
    void CreatePipeline(const RenderTarget& renderTarget);
    // Pipeline, root signature, target, projection, font and viewport: the state every draw
    // command assumes, set at the start and whenever Dear ImGui asks for it to be reset.
    void SetupRenderState(CommandList& commandList, const RenderTarget& renderTarget, const ImDrawData& drawData);

    Device& device;
    HWND windowHandle;
    ImGuiContext* imguiContext = nullptr;
    std::shared_ptr<Texture> fontTexture;
    std::shared_ptr<ShaderResourceView> fontSRV;
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<GraphicsPipelineState> pipelineState;
    std::shared_ptr<VertexShader> vertexShader;
    std::shared_ptr<PixelShader> pixelShader;
};
