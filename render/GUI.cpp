/*
 * Draws a Dear ImGui interface into a render target with its own Direct3D 12 pipeline. The
 * constructor creates an ImGui context, uploads the font atlas through the copy queue and compiles
 * a pipeline for the target's formats. Each frame, Render makes the context current, closes the
 * ImGui frame and passes the draw data on; every draw list is then copied into upload memory and
 * its commands are drawn in order, each under its own scissor rectangle. Widgets must be built
 * between MakeCurrent and Render, because ImGui works on one current context at a time.
 */
#include "render/GUI.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RenderTarget.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "d3d12/ShaderResourceView.h"
#include "d3d12/Texture.h"
#include "d3d12/ThrowIfFailed.h"
#include "d3d12/UploadBuffer.h"

#include <imgui.h>
#include <imgui_impl_win32.h>
#include <imgui_internal.h>

#include <d3dx12.h>

#include <cfloat>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {
// --- Shaders -------------------------------------------------------------------------------

// The bytecode is read once per process and shared by every GUI.
ComPtr<ID3DBlob> ReadShaderOnce(const char* file, ComPtr<ID3DBlob>& cached)
{
    // One mutex covers both shader files. The cache is tested under the lock, so two threads
    // building their first GUI do not both read the file; if the read throws, the cache stays
    // empty and the next call tries again.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!cached)
        cached = ReadShaderBytecode(file);
    return cached;
}

ComPtr<ID3DBlob> VertexShaderBytecode()
{
    // The static blob is the cache slot itself and keeps the bytecode alive until the process
    // ends.
    static ComPtr<ID3DBlob> blob;
    return ReadShaderOnce("ImGUI_VS.cso", blob);
}

ComPtr<ID3DBlob> PixelShaderBytecode()
{
    static ComPtr<ID3DBlob> blob;
    return ReadShaderOnce("ImGUI_PS.cso", blob);
}

// Dear ImGui's draw vertex: position, texture coordinate, packed colour.
constexpr D3D12_INPUT_ELEMENT_DESC kInputElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};
// The layout above ends at 16 + 4 = 20 bytes, and the index view uses a 16-bit format. An ImGui
// build with other vertex or index types stops here instead of drawing garbage.
static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);

// Root parameters of "GUIRootSignature".
enum GuiRootParameter : uint32_t {
    ProjectionConstants = 0, // b0, 16 floats (vertex)
    FontTable = 1,           // t0 (pixel)
    NumGuiRootParameters
};

// --- Frame data ----------------------------------------------------------------------------

// Copies `size` bytes into memory the GPU reads while it runs this list: the list's upload
// pages, or, when the data would not fit in one page, an upload buffer of its own that the
// list keeps alive until it has run.
D3D12_GPU_VIRTUAL_ADDRESS UploadFrameData(CommandList& commandList, const void* data, size_t size, size_t alignment)
{
    UploadBuffer& uploadBuffer = commandList.GetUploadBuffer();
    // Adding the alignment leaves room for the worst padding. If a page held 65,536 bytes, 3,276
    // vertices of 20 bytes would take 65,520, and with 20 more they would go to a buffer of their
    // own.
    if (size + alignment <= uploadBuffer.GetPageSize()) {
        const UploadBuffer::Allocation allocation = uploadBuffer.Allocate(size, alignment);
        std::memcpy(allocation.cpu, data, size);
        return allocation.gpu;
    }
    const CD3DX12_HEAP_PROPERTIES uploadHeap(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(size);
    ComPtr<ID3D12Resource> buffer;
    ThrowIfFailed(commandList.GetDevice().GetD3D12Device()->CreateCommittedResource(
        &uploadHeap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_PPV_ARGS(&buffer)));
    buffer->SetName(L"GUI Upload Buffer");
    void* mapped = nullptr;
    ThrowIfFailed(buffer->Map(0, nullptr, &mapped));
    std::memcpy(mapped, data, size);
    buffer->Unmap(0, nullptr);
    // The local pointer is released on return, so this reference is what keeps the memory valid
    // while the GPU reads from the returned address.
    commandList.TrackResource(ComPtr<ID3D12Object>(buffer));
    return buffer->GetGPUVirtualAddress();
}

// Where one draw list's vertices and indices were uploaded for this frame.
struct DrawListBuffers {
    D3D12_VERTEX_BUFFER_VIEW vertices{};
    D3D12_INDEX_BUFFER_VIEW indices{};
};

// Uploads both arrays whole, so that all commands of the list share one pair of views. A list with
// 100 vertices and 150 indices takes 2,000 and 300 bytes.
DrawListBuffers UploadDrawList(CommandList& commandList, const ImDrawList& drawList)
{
    const size_t vertexBytes = static_cast<size_t>(drawList.VtxBuffer.Size) * sizeof(ImDrawVert);
    const size_t indexBytes = static_cast<size_t>(drawList.IdxBuffer.Size) * sizeof(ImDrawIdx);
    DrawListBuffers buffers;
    buffers.vertices.BufferLocation =
        UploadFrameData(commandList, drawList.VtxBuffer.Data, vertexBytes, sizeof(ImDrawVert));
    buffers.vertices.SizeInBytes = static_cast<UINT>(vertexBytes);
    buffers.vertices.StrideInBytes = sizeof(ImDrawVert);
    buffers.indices.BufferLocation =
        UploadFrameData(commandList, drawList.IdxBuffer.Data, indexBytes, sizeof(ImDrawIdx));
    buffers.indices.SizeInBytes = static_cast<UINT>(indexBytes);
    buffers.indices.Format = DXGI_FORMAT_R16_UINT;
    return buffers;
}

// Kept apart from the upload so that a state reset can bind the same buffers again without copying
// them twice.
void BindDrawListBuffers(CommandList& commandList, const DrawListBuffers& buffers)
{
    ID3D12GraphicsCommandList2* d3d12CommandList = commandList.GetD3D12CommandList().Get();
    d3d12CommandList->IASetVertexBuffers(0, 1, &buffers.vertices);
    d3d12CommandList->IASetIndexBuffer(&buffers.indices);
}

// The command's clip rectangle in render-target pixels; empty when nothing of it is visible.
D3D12_RECT ScissorOf(const ImDrawCmd& command, const ImVec2& displayPosition)
{
    // ClipRect holds the left, top, right and bottom edges in ImGui's display space, which starts
    // at displayPosition. With that position at (100, 50), a clip of (110, 60, 310, 160) becomes
    // (10, 10, 210, 110). The casts drop fractions.
    return D3D12_RECT{static_cast<LONG>(command.ClipRect.x - displayPosition.x),
                      static_cast<LONG>(command.ClipRect.y - displayPosition.y),
                      static_cast<LONG>(command.ClipRect.z - displayPosition.x),
                      static_cast<LONG>(command.ClipRect.w - displayPosition.y)};
}
} // namespace

// --- Construction ------------------------------------------------------------------------------

GUI::GUI(Device& guiDevice, HWND window, const RenderTarget& renderTarget)
    : device(guiDevice)
    , windowHandle(window)
{
    imguiContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(imguiContext);
    // The destructor does not run when a constructor throws, so the context has to be destroyed
    // here.
    if (!ImGui_ImplWin32_Init(windowHandle)) {
        ImGui::DestroyContext(imguiContext);
        imguiContext = nullptr;
        throw std::runtime_error("Failed to initialize ImGui");
    }

    ImGuiIO& io = ImGui::GetIO();
    // 96 DPI counts as a scale of 1, so a window at 144 DPI gets text 1.5 times as large. The
    // value is read once, at construction.
    io.FontGlobalScale = static_cast<float>(GetDpiForWindow(windowHandle)) / 96.0f;
    io.FontAllowUserScaling = true;

    UploadFontTexture();
    CreatePipeline(renderTarget);
}

// Shutdown acts on the current context, so this GUI's own context is selected first. An open frame
// is ended next, then the Win32 backend is shut down while its context still exists, and the
// context goes last.
GUI::~GUI()
{
    if (!imguiContext)
        return;
    ImGui::SetCurrentContext(imguiContext);
    if (imguiContext->WithinFrameScope)
        ImGui::EndFrame();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext(imguiContext);
}

// Needed before any ImGui call meant for this GUI when several exist, since the last context
// selected receives the calls.
void GUI::MakeCurrent() const
{
    ImGui::SetCurrentContext(imguiContext);
}

void GUI::UploadFontTexture()
{
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the atlas if that has not happened yet. The pixels stay owned by the atlas and must
    // not be freed here.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    CommandQueue& copyQueue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    const std::shared_ptr<CommandList> commandList = copyQueue.GetCommandList();

    // A mip count of 0 asks for the full chain: a 512 by 64 atlas gets 10 levels. The copy below
    // fills level 0 and GenerateMips the rest.
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, 0);
    fontTexture = device.CreateTexture(desc);
    fontTexture->SetName(L"ImGui Font Texture");
    fontSRV = device.CreateShaderResourceView(fontTexture);

    D3D12_SUBRESOURCE_DATA subresource{};
    subresource.pData = pixels;
    // Four bytes per pixel and no padding between rows: a width of 512 gives 2,048 bytes per row,
    // and 64 rows give 131,072 in all.
    subresource.RowPitch = static_cast<LONG_PTR>(width) * 4;
    subresource.SlicePitch = subresource.RowPitch * height;
    commandList->CopyTextureSubresource(fontTexture, 0, 1, &subresource);
    // Made on the compute queue; a direct list that binds the font's view waits for that work
    // on the GPU before it samples (see CommandList::SetShaderResourceView).
    commandList->GenerateMips(fontTexture);
    copyQueue.ExecuteCommandList(commandList);
}

// The target serves only as a source of formats. They become part of the pipeline, so the target
// later given to Render must have the same ones.
void GUI::CreatePipeline(const RenderTarget& renderTarget)
{
    const CD3DX12_DESCRIPTOR_RANGE1 fontRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0);
    CD3DX12_ROOT_PARAMETER1 parameters[NumGuiRootParameters];
    // The matrix sits directly in the root signature as 16 constants and needs no buffer;
    // SetupRenderState writes exactly that many.
    parameters[ProjectionConstants].InitAsConstants(16, 0, 0, D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[FontTable].InitAsDescriptorTable(1, &fontRange, D3D12_SHADER_VISIBILITY_PIXEL);

    const CD3DX12_STATIC_SAMPLER_DESC sampler0(
        0, D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_WRAP,
        D3D12_TEXTURE_ADDRESS_MODE_WRAP, 0.0f, 16, D3D12_COMPARISON_FUNC_LESS_EQUAL,
        D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK, 0.0f, FLT_MAX, D3D12_SHADER_VISIBILITY_PIXEL);

    // Input assembler layout on; no hull, domain, geometry or amplification stages.
    const D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                             D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                             D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                             D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC rootDesc;
    rootDesc.Init_1_1(NumGuiRootParameters, parameters, 1, &sampler0, flags);
    rootSignature = device.CreateRootSignature("GUIRootSignature", rootDesc);

    vertexShader = std::make_shared<VertexShader>(VertexShaderBytecode(), "main", "ImGUI_VS.cso");
    // The layout only points at kInputElements, which works because the array has static storage.
    vertexShader->SetInputLayout({kInputElements, static_cast<UINT>(std::size(kInputElements))});
    vertexShader->primitiveTopologyType = VertexShader::Triangle;

    pixelShader = std::make_shared<PixelShader>(PixelShaderBytecode(), "main", "ImGUI_PS.cso");
    D3D12_RENDER_TARGET_BLEND_DESC& blend = pixelShader->blendDesc.RenderTarget[0];
    pixelShader->blendDesc.AlphaToCoverageEnable = FALSE;
    pixelShader->blendDesc.IndependentBlendEnable = FALSE;
    // Colour is blended by source alpha: at alpha 0.25 a pixel becomes a quarter of the new colour
    // plus three quarters of the old.
    blend.BlendEnable = TRUE;
    blend.SrcBlend = D3D12_BLEND_SRC_ALPHA;
    blend.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = D3D12_BLEND_OP_ADD;
    blend.SrcBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    blend.DestBlendAlpha = D3D12_BLEND_ZERO;
    blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pixelShader->rasterizerDesc.FillMode = D3D12_FILL_MODE_SOLID;
    // Triangles are drawn whichever way they wind.
    pixelShader->rasterizerDesc.CullMode = D3D12_CULL_MODE_NONE;
    pixelShader->rasterizerDesc.DepthClipEnable = TRUE;
    // With no depth test, order alone decides what is on top: later commands cover earlier ones.
    pixelShader->depthStencilDesc.DepthEnable = FALSE;
    pixelShader->depthStencilDesc.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
    pixelShader->depthStencilDesc.StencilEnable = FALSE;

    // Formats of the target's colour textures in attachment order, then its depth format.
    D3D12_RT_FORMAT_ARRAY formats{};
    // Empty slots are skipped and the formats packed: with textures in slots 0 and 2 only, they
    // land at 0 and 1 and the count is 2.
    for (uint32_t i = 0; i < static_cast<uint32_t>(AttachmentPoint::DepthStencil); ++i) {
        if (const std::shared_ptr<Texture> texture = renderTarget.GetTexture(static_cast<AttachmentPoint>(i)))
            formats.RTFormats[formats.NumRenderTargets++] = texture->GetD3D12ResourceDesc().Format;
    }
    pixelShader->SetRenderTargetFormats(formats);
    const std::shared_ptr<Texture> depth = renderTarget.GetTexture(AttachmentPoint::DepthStencil);
    // A target without a depth texture is valid and gives an unknown format.
    pixelShader->SetDepthStencilFormat(depth ? depth->GetD3D12ResourceDesc().Format : DXGI_FORMAT_UNKNOWN);

    pipelineState = device.CreateGraphicsPipelineState("ImGuiPSO", rootSignature, vertexShader, pixelShader);
    // Compiled here, with the effect, so that the first frame's recording compiles nothing.
    pipelineState->Create();
}

// --- Drawing -------------------------------------------------------------------------------

std::array<float, 16> GUI::ProjectionMatrix(const ImVec2& position, const ImVec2& size)
{
    const float L = position.x;
    const float R = position.x + size.x;
    const float T = position.y;
    const float B = position.y + size.y;
    // Maps the display rectangle to clip space with y pointing up; the last four values are the
    // translation. At position (0, 0) and size 800 by 600, x = 800 gives 800 * 0.0025 - 1 = 1 and
    // y = 600 gives -2 + 1 = -1. Width and height must not be zero.
    return {2.0f / (R - L), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / (T - B),    0.0f,
            0.0f,           0.0f, 0.0f, 0.5f, 0.0f, (R + L) / (L - R), (T + B) / (B - T),
            0.5f,           1.0f};
}

void GUI::Render(const std::shared_ptr<CommandList>& commandList, const RenderTarget& renderTarget)
{
    MakeCurrent();
    // Ends the frame and builds the draw data, so it runs even when nothing is drawn afterwards.
    ImGui::Render();
    const ImDrawData* drawData = ImGui::GetDrawData();
    // Returning here leaves the command list's pipeline, target and viewport as they were.
    if (!drawData || drawData->CmdListsCount == 0)
        return;
    RenderDrawData(commandList, renderTarget, *drawData);
}

// Sets everything the draws share except the vertex and index buffers, which change with each
// list. It runs once before the first list and again for each reset marker.
void GUI::SetupRenderState(CommandList& commandList, const RenderTarget& renderTarget, const ImDrawData& drawData)
{
    commandList.SetPipelineState(pipelineState);
    // Must come before the constants and the font view, which are bound to this signature's
    // parameters.
    commandList.SetGraphicsRootSignature(rootSignature);
    commandList.SetRenderTarget(renderTarget);

    const std::array<float, 16> projection = ProjectionMatrix(drawData.DisplayPos, drawData.DisplaySize);
    commandList.SetGraphics32BitConstants(ProjectionConstants, 16, projection.data());
    commandList.SetShaderResourceView(FontTable, 0, *fontSRV, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, 0,
                                      D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);

    // Starts at the origin and not at DisplayPos, because the projection and ScissorOf have
    // already subtracted that position.
    commandList.SetViewport(CD3DX12_VIEWPORT(0.0f, 0.0f, drawData.DisplaySize.x, drawData.DisplaySize.y));
    commandList.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    commandList.FlushResourceBarriers();
}

void GUI::RenderDrawData(const std::shared_ptr<CommandList>& commandList, const RenderTarget& renderTarget,
                         const ImDrawData& drawData)
{
    if (drawData.CmdListsCount == 0)
        return;
    SetupRenderState(*commandList, renderTarget, drawData);

    for (int listIndex = 0; listIndex < drawData.CmdListsCount; ++listIndex) {
        const ImDrawList& drawList = *drawData.CmdLists[listIndex];
        const DrawListBuffers buffers = UploadDrawList(*commandList, drawList);
        BindDrawListBuffers(*commandList, buffers);

        // Commands use consecutive runs of the list's indices: counts of 6, 12 and 30 start at 0,
        // 6 and 18. The offset starts over with each list because each has its own index buffer.
        uint32_t indexOffset = 0;
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                // A marker, not a function: put the pipeline state back, with this list's buffers.
                SetupRenderState(*commandList, renderTarget, drawData);
                // SetupRenderState leaves the buffers alone, so a callback that bound others would
                // otherwise affect the next draw.
                BindDrawListBuffers(*commandList, buffers);
            } else if (command.UserCallback) {
                // The callback may change state on the GPU list; nothing is restored afterwards
                // unless a reset marker follows.
                command.UserCallback(&drawList, &command);
            } else {
                const D3D12_RECT scissor = ScissorOf(command, drawData.DisplayPos);
                // A rectangle without area would show nothing, so the draw is left out.
                if (scissor.right - scissor.left > 0 && scissor.bottom - scissor.top > 0) {
                    // Every command samples the font texture; texture identifiers are not used.
                    commandList->SetScissorRect(scissor);
                    commandList->DrawIndexed(command.ElemCount, 1, indexOffset, 0, 0);
                }
            }
            // Advances for skipped commands too, since their indices still take up space in the
            // buffer.
            indexOffset += command.ElemCount;
        }
    }
}
