// The GUI renderer in a window on the stand-in: hand-made draw data and a real Dear ImGui frame
// drawn over the renderer's cleared back buffer, read back and checked where a person would look.
#include "../d3d12/resources/ResourceTestSupport.h"

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Texture.h"
#include "events/EventManager.h"
#include "render/D3DRenderer12.h"
#include "render/GUI.h"

#include <Win32Bridge.h>
#include <d3d12sdklayers.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_win32.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// The test quads and sample points below are written for an 800 by 600 display, so changing these
// sizes means changing those coordinates too.
constexpr uint32_t Width = 800;
constexpr uint32_t Height = 600;

using Rgb = std::array<uint8_t, 3>;
// Clear, Red and Green each fill a different channel, so one pixel read is enough to tell which of
// them is showing.
constexpr Rgb Clear{0, 0, 255};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb Green{0, 255, 0};

// A draw list made by hand: quads of one colour, each its own command unless merged.
struct TestDrawList {
    // The null shared data is enough because the helpers below push straight into the buffers and
    // call none of ImDrawList's own drawing methods.
    ImDrawList list{nullptr};

    // Adds a quad's vertices and indices (relative to this list) and returns its index count.
    void AddQuad(float left, float top, float right, float bottom, Rgb colour)
    {
        // GetIO needs a current ImGui context, so tests call CreateGui before AddQuad. The UV of
        // the atlas's white texel makes the texture factor one, which leaves the vertex colour to
        // decide the pixel.
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        const ImU32 packed = IM_COL32(colour[0], colour[1], colour[2], 255);
        // Indices count from the vertices already in this list: a second quad starts at 4 and gets
        // the indices 4, 5, 6, 4, 6, 7.
        const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
        for (const ImVec2 corner : {ImVec2(left, top), ImVec2(right, top), ImVec2(right, bottom), ImVec2(left, bottom)})
            list.VtxBuffer.push_back(ImDrawVert{corner, white, packed});
        for (const int i : {0, 1, 2, 0, 2, 3})
            list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
    }
    // The command stores a count but no start index. A later command therefore reaches its own
    // indices only if the renderer adds up the element counts of the commands before it.
    void AddCommand(unsigned int elements, ImVec4 clip = ImVec4(0, 0, Width, Height), ImDrawCallback callback = nullptr)
    {
        ImDrawCmd command;
        command.ClipRect = clip;
        command.ElemCount = elements;
        command.UserCallback = callback;
        list.CmdBuffer.push_back(command);
    }
};

// The result points into the vector's storage, so the vector must outlive it and must not grow
// meanwhile. Taking a non-const reference also keeps a temporary from being passed.
ImDrawData DrawDataOf(std::vector<ImDrawList*>& lists)
{
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = static_cast<int>(lists.size());
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(Width, Height);
    data.FramebufferScale = ImVec2(1, 1);
    return data;
}

// SetUp builds a fresh window and renderer for each test but no GUI, so a test can change the
// window first and then call CreateGui. TearDown turns errors stored by the debug layer into test
// failures, even when the pixels were right.
class GUITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComPtr<ID3D12Debug> debug;
        // The debug layer has to be switched on before Initialize creates the device; a device
        // created earlier would not be validated and would offer no info queue.
        if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
            debug->EnableDebugLayer();
        ApplicationOptions options;
        options.width = Width;
        options.height = Height;
        window = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, options));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(renderer->Initialize(window));
        ASSERT_TRUE(SUCCEEDED(renderer->GetDevice()->GetD3D12Device().As(&infoQueue)));
        renderer->SetBackgroundColor(Clear[0], Clear[1], Clear[2], uint8_t{255});
    }

    void TearDown() override
    {
        // The GUI goes first so that errors raised while its resources are released are already
        // stored when the messages are read.
        gui.reset();
        // A failed assertion in SetUp leaves the info queue null, and TearDown still runs.
        if (!infoQueue)
            return;
        for (UINT64 i = 0; i < infoQueue->GetNumStoredMessages(); ++i) {
            SIZE_T length = 0;
            // Messages vary in length because the text follows the struct. The first call, with a
            // null buffer, only asks for the size; the second fills storage of that size.
            infoQueue->GetMessage(i, nullptr, &length);
            std::vector<char> storage(length);
            auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
            // Lower severity values are worse: corruption is 0, error 1 and warning 2. The
            // comparison therefore reports corruption and errors and lets warnings pass.
            if (SUCCEEDED(infoQueue->GetMessage(i, message, &length)) &&
                message->Severity <= D3D12_MESSAGE_SEVERITY_ERROR)
                ADD_FAILURE() << std::string(message->pDescription, message->DescriptionByteLength);
        }
    }

    // The new GUI is built before the assignment destroys an old one, so a test that wants a
    // second GUI resets the first beforehand.
    void CreateGui()
    {
        gui = std::make_unique<GUI>(*renderer->GetDevice(), window->GetHandle(), renderer->GetRenderTarget());
    }

    // Clears the back buffer, lets `draw` record into the frame's list, runs it and reads the
    // back buffer back.
    template <typename Draw>
    std::vector<uint8_t> Frame(Draw&& draw)
    {
        auto& queue = renderer->GetDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
        auto list = queue.GetCommandList();
        // The clear is recorded here, ahead of the caller's drawing; in the opposite order it
        // would wipe out what was drawn.
        EXPECT_TRUE(renderer->PreRender(list));
        draw(list);
        queue.ExecuteCommandList(list);
        // The back buffer is fetched and read before Present, which moves the swap chain on to
        // another buffer and lets the contents of this one be discarded.
        const auto target = renderer->GetRenderTarget().GetTexture(AttachmentPoint::Color0);
        pixels = ReadSubresource(*renderer->GetDevice(), target->GetD3D12Resource().Get(), 0);
        EXPECT_EQ(pixels.size(), size_t{Width} * Height * 4);
        renderer->Present();
        return pixels;
    }

    // The lists are taken by value so that the draw data can point into this local vector. Frame
    // runs the lambda before it returns, which keeps the captured references valid.
    std::vector<uint8_t> DrawLists(std::vector<ImDrawList*> lists)
    {
        const ImDrawData data = DrawDataOf(lists);
        return Frame([&](const std::shared_ptr<CommandList>& list) {
            gui->RenderDrawData(list, renderer->GetRenderTarget(), data);
        });
    }

    // Reads the copy kept by the last Frame call, four bytes per pixel with alpha dropped.
    // Pixel(10, 10) starts at byte (10 * 800 + 10) * 4 = 32040. There is no bounds check, so x
    // must stay below 800 and y below 600.
    Rgb Pixel(uint32_t x, uint32_t y) const
    {
        const size_t at = (size_t{y} * Width + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // Members are destroyed in reverse order, so the event manager, declared first, outlives the
    // window and the renderer.
    EventManager eventManager{"GUI test", true};
    std::shared_ptr<WindowSurface> window;
    std::shared_ptr<D3DRenderer12> renderer = std::make_shared<D3DRenderer12>();
    ComPtr<ID3D12InfoQueue> infoQueue;
    std::unique_ptr<GUI> gui;
    std::vector<uint8_t> pixels;
};

TEST(GUIProjectionTest, DisplayAtOriginOf800By600MapsOntoClipSpace)
{
    const std::array<float, 16> projection = GUI::ProjectionMatrix(ImVec2(0, 0), ImVec2(800, 600));
    // The scales are 2 / 800 = 0.0025 and -2 / 600 = -1 / 300, and the last four values are the
    // translation. So x = 800 gives 2 - 1 = 1 and y = 600 gives -2 + 1 = -1, the bottom right
    // corner of clip space.
    const std::array<float, 16> expected = {0.0025f, 0, 0, 0, 0, -1.0f / 300.0f, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection[i], expected[i]) << "element " << i;
}

TEST_F(GUITest, CreatesTheFontTextureAndThePipelineForTheTarget)
{
    CreateGui();
    const D3D12_RESOURCE_DESC font = gui->GetFontTexture()->GetD3D12ResourceDesc();
    EXPECT_EQ(gui->GetFontTexture()->GetName(), L"ImGui Font Texture");
    EXPECT_EQ(font.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_GT(font.MipLevels, 1u); // the full chain
    EXPECT_EQ(gui->GetRootSignature()->GetName(), "GUIRootSignature");
    EXPECT_EQ(gui->GetPipelineState()->GetName(), "ImGuiPSO");
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = gui->GetPipelineState()->BuildDesc();
    EXPECT_EQ(desc.NumRenderTargets, 1u);
    EXPECT_EQ(desc.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    // The pipeline has to name the depth format of the target it is used with, even though the
    // depth test itself is off.
    EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_D32_FLOAT);
    EXPECT_FALSE(desc.DepthStencilState.DepthEnable);
    EXPECT_EQ(desc.RasterizerState.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_TRUE(desc.BlendState.RenderTarget[0].BlendEnable);
}

TEST_F(GUITest, FontScaleFollowsTheWindowDpi)
{
    struct Case {
        UINT dpi;
        float scale;
    };
    // Windows treats 96 DPI as 100 percent, so 144 DPI gives 144 / 96 = 1.5. The DPI is set before
    // CreateGui because the scale is checked straight after construction, with no frame in
    // between.
    for (const Case c : {Case{96, 1.0f}, Case{144, 1.5f}}) {
        Win32_SetWindowDpi(window->GetHandle(), c.dpi);
        CreateGui();
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, c.scale) << c.dpi << " DPI";
        EXPECT_TRUE(ImGui::GetIO().FontAllowUserScaling);
        gui.reset();
    }
}

TEST_F(GUITest, QuadsLandWhereTheDisplayCoordinatesSay)
{
    CreateGui();
    TestDrawList drawList;
    drawList.AddQuad(0, 0, 400, 150, Red); // the top-left quarter of the width, a quarter of the height
    drawList.AddCommand(6);
    DrawLists({&drawList.list});
    // The samples lie 10 pixels to either side of the edges at x = 400 and y = 150. A flipped y
    // axis would move the red to the bottom and fail the first check.
    EXPECT_EQ(Pixel(10, 10), Red);
    EXPECT_EQ(Pixel(390, 140), Red);
    EXPECT_EQ(Pixel(410, 10), Clear);
    EXPECT_EQ(Pixel(10, 160), Clear);
    EXPECT_EQ(Pixel(700, 500), Clear);
}

// If the skipped command did not advance the offset, the second command would draw the first six
// indices with a full clip rectangle: red at (200, 300) and nothing at (600, 300).
TEST_F(GUITest, ClippedAwayCommandDrawsNothingButStillAdvancesTheIndexOffset)
{
    CreateGui();
    TestDrawList drawList;
    drawList.AddQuad(0, 0, 400, 600, Red);
    drawList.AddQuad(400, 0, 800, 600, Green);
    drawList.AddCommand(6, ImVec4(100, 0, 100, 600)); // zero width
    drawList.AddCommand(6);
    DrawLists({&drawList.list});
    EXPECT_EQ(Pixel(200, 300), Clear);
    EXPECT_EQ(Pixel(600, 300), Green);
}

// Both lists number their vertices and indices from zero. An offset carried over from the left
// list would start the right one at index 6, past its end, and buffers left bound would draw the
// red quad twice.
TEST_F(GUITest, EachDrawListHasItsOwnBuffersAndIndexOffset)
{
    CreateGui();
    TestDrawList left, right;
    left.AddQuad(0, 0, 400, 600, Red);
    left.AddCommand(6);
    right.AddQuad(400, 0, 800, 600, Green);
    right.AddCommand(6);
    DrawLists({&left.list, &right.list});
    EXPECT_EQ(Pixel(200, 300), Red);
    EXPECT_EQ(Pixel(600, 300), Green);
}

TEST_F(GUITest, ResetRenderStateMarkerRestoresTheStateInsteadOfBeingCalled)
{
    CreateGui();
    TestDrawList drawList;
    drawList.AddQuad(0, 0, 400, 600, Red);
    drawList.AddQuad(400, 0, 800, 600, Green);
    drawList.AddCommand(6);
    // The marker is a special value and not the address of a function, so calling it would crash.
    // Its element count is zero, which leaves the next command starting at index 6.
    drawList.AddCommand(0, ImVec4(0, 0, Width, Height), ImDrawCallback_ResetRenderState);
    drawList.AddCommand(6);
    DrawLists({&drawList.list});
    EXPECT_EQ(Pixel(200, 300), Red);
    EXPECT_EQ(Pixel(600, 300), Green);
}

TEST_F(GUITest, DrawListLargerThanAnUploadPageIsStillDrawn)
{
    CreateGui();
    TestDrawList drawList;
    // Over a million indices (more than 2 MiB) of one small quad drawn again and again.
    drawList.AddQuad(10, 10, 30, 30, Red);
    const size_t repeats = 200'000;
    // Counting starts at 1 because AddQuad already added the first copy, giving 200,000 * 6 =
    // 1,200,000 indices. They all reuse vertices 0 to 3, so the index values stay small however
    // long the buffer gets.
    for (size_t i = 1; i < repeats; ++i)
        for (const int index : {0, 1, 2, 0, 2, 3})
            drawList.list.IdxBuffer.push_back(static_cast<ImDrawIdx>(index));
    drawList.AddQuad(400, 0, 800, 600, Green);
    // Guards the test's premise: if the page size grew beyond this buffer, the large upload path
    // would no longer be exercised. The green quad's indices come last, so it also shows that the
    // end of the buffer arrived.
    ASSERT_GT(drawList.list.IdxBuffer.Size * sizeof(ImDrawIdx), UploadBuffer::DefaultPageSize);
    drawList.AddCommand(static_cast<unsigned int>(repeats * 6));
    drawList.AddCommand(6);
    DrawLists({&drawList.list});
    EXPECT_EQ(Pixel(20, 20), Red);
    EXPECT_EQ(Pixel(600, 300), Green);
}

TEST_F(GUITest, RealFrameDrawsAWindowOverTheClearedTarget)
{
    CreateGui();
    // The ImGui calls below work on the current context. The Win32 backend's NewFrame comes before
    // ImGui's own because it supplies the display size and time that the latter reads.
    gui->MakeCurrent();
    ImGui_ImplWin32_NewFrame();
    ImGui::NewFrame();
    // A fixed position and size put the window at x 100 to 400 and y 100 to 300, which the sample
    // points below rely on.
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Test window");
    ImGui::TextUnformatted("Hello");
    ImGui::End();
    Frame([&](const std::shared_ptr<CommandList>& list) { gui->Render(list, renderer->GetRenderTarget()); });

    // Outside the window the clear colour stays.
    EXPECT_EQ(Pixel(50, 50), Clear);
    EXPECT_EQ(Pixel(500, 400), Clear);
    // The title bar (the active title colour of the default dark style, opaque).
    const ImVec4 title = ImGui::GetStyle().Colors[ImGuiCol_TitleBgActive];
    // Adding 0.5 before the cast rounds to the nearest byte instead of truncating; the tolerance
    // of 2 below absorbs small blending differences.
    const Rgb expectedTitle{static_cast<uint8_t>(title.x * 255 + 0.5f), static_cast<uint8_t>(title.y * 255 + 0.5f),
                            static_cast<uint8_t>(title.z * 255 + 0.5f)};
    const Rgb titlePixel = Pixel(300, 105);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(titlePixel[c], expectedTitle[c], 2) << "title channel " << c;
    // The body: the dark, nearly opaque background over the blue clear colour.
    const Rgb body = Pixel(300, 250);
    // Some of the blue clear colour shows through the background, so blue gets a looser limit than
    // red.
    EXPECT_LT(body[2], 40);
    EXPECT_LT(body[0], 30);
    // Some text pixels of "Hello" are bright.
    int bright = 0;
    // Scans 60 by 25 pixels at the top left of the body. Red is the channel to test, since neither
    // the dark background nor the blue behind it can bring it above 200. Counting pixels avoids
    // relying on exact glyph positions.
    for (uint32_t y = 120; y < 145; ++y)
        for (uint32_t x = 100; x < 160; ++x)
            if (Pixel(x, y)[0] > 200)
                ++bright;
    EXPECT_GT(bright, 10);
}

} // namespace
