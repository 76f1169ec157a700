// The message queue: order of the queues, paint synthesis and validation, the
// quit flag, window lifetime, and the translation of SDL events into messages.
// Runs on SDL's dummy video driver (see DummyVideo.cpp): no display needed.
#include "Win32TestSupport.h"

#include <Win32Bridge.h>
#include <windows.h>
#include <windowsx.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace win32test;
using ::testing::ElementsAre;

namespace {

// Feeds the queue from one side with posted messages and injected SDL events, reads it from the
// other with PeekMessageW, and checks what comes out and in which order. The fixture supplies a
// window that is still hidden, and its procedure records each message before the hook may take it.
// Some tests only peek, so nothing is dispatched and nothing validates the window behind their
// back; others call Pump and then read the received record. A test may destroy the window itself,
// since TearDown asks IsWindow first.
class MessagePumpTest : public WindowTest {};

TEST_F(MessagePumpTest, EmptyQueueAnswersFalseAndHiddenWindowsGetNoPaint)
{
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) << "a hidden window is never painted";
}

TEST_F(MessagePumpTest, PaintRepeatsUntilTheDefaultProcedureValidates)
{
    ShowWindow(window, SW_SHOW);
    MSG msg;
    // PM_REMOVE does not use up a paint. The loop never dispatches, so the window stays invalid
    // and each peek builds WM_PAINT anew.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
        EXPECT_EQ(msg.hwnd, window);
    }
    // Called directly, past the recording procedure: the default handling of WM_PAINT is what
    // validates the window.
    DefWindowProcW(window, WM_PAINT, 0, 0);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));

    // Exposure and resizing make the window invalid again; hiding stops painting.
    Win32_InjectSDLEvent(WindowEvent(window, SDL_WINDOWEVENT_EXPOSED));
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    // The paint peeked above was not dispatched, so the window is still invalid here and hiding
    // alone has to silence it.
    ShowWindow(window, SW_HIDE);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, PaintKeepsComingWhileMinimised)
{
    ShowWindow(window, SW_SHOW);
    Win32_InjectSDLEvent(WindowEvent(window, SDL_WINDOWEVENT_MINIMIZED));
    hook = [](HWND, UINT message, WPARAM, LPARAM) { return message == WM_PAINT; }; // never validate
    // The bound of 5 is what ends this pump: one WM_SIZE, then four paints that the hook keeps
    // from DefWindowProcW.
    auto messages = Pump(window, 5);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    for (size_t i = 1; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].message, static_cast<UINT>(WM_PAINT));
}

TEST_F(MessagePumpTest, PostedThenInputThenQuitThenPaint)
{
    ShowWindow(window, SW_SHOW);
    // Queued as input, posted, quit, which differs from the expected order, so the result shows
    // priority and not arrival. The paint has been pending since ShowWindow and still comes last.
    Win32_InjectSDLEvent(MotionEvent(window, 5, 6));
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostQuitMessage(3);

    MSG msg;
    std::vector<UINT> order;
    // The limit of four is needed because the undispatched WM_PAINT would be returned again
    // without end.
    while (order.size() < 4 && PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 3u);
        }
    }
    EXPECT_THAT(order, ElementsAre(WM_USER + 1, WM_MOUSEMOVE, WM_QUIT, WM_PAINT));
}

TEST_F(MessagePumpTest, QuitIsSeenThroughAWindowFilterAndOnlyRemovedOnce)
{
    PostQuitMessage(0);
    MSG msg;
    // PM_NOREMOVE must leave the quit flag set, so that the next peek finds it again.
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // WM_QUIT belongs to no window, yet the filter on the fixture's window let it through.
    EXPECT_EQ(msg.hwnd, 0);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, WindowFilterAndRangeFilterSkipOtherMessages)
{
    HWND other = CreateTestWindow();
    ASSERT_NE(other, 0);
    // The other window's message goes in first, so the filtered peek has to pass over the head of
    // the queue.
    PostMessageW(other, WM_USER, 0, 0);
    PostMessageW(window, WM_USER + 5, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    // Handle 0 accepts every window, so only the range rejects the waiting WM_USER, which lies
    // above the keyboard messages.
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    // The filtered peeks left this message queued. A range with equal ends selects exactly one
    // message.
    ASSERT_TRUE(PeekMessageW(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, other);
    DestroyWindow(other);
}

TEST_F(MessagePumpTest, CreateAndDestroyAreSentSynchronously)
{
    received.clear();
    std::wstring nameSeen;
    // The CREATESTRUCTW is reached through lParam during the call, so the name is copied into a
    // string that outlives it.
    hook = [&nameSeen](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_CREATE)
            nameSeen = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpszName;
        return false;
    };
    HWND second = CreateTestWindow(100, 100, 0, 0, L"Second");
    ASSERT_NE(second, 0);
    // No pump has run since the creation, so the record can only have been filled from inside
    // CreateWindowExW.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(nameSeen, L"Second");

    // Left in the queue on purpose, to give the destruction something to drop.
    PostMessageW(second, WM_USER, 0, 0);
    EXPECT_TRUE(DestroyWindow(second));
    // Reading the last entry also fixes that the procedure gets nothing after WM_DESTROY.
    EXPECT_EQ(received.back().message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_FALSE(DestroyWindow(second));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) << "messages of a destroyed window are dropped";
}

TEST_F(MessagePumpTest, CloseRequestBecomesWmCloseAndTheDefaultDestroysTheWindow)
{
    Win32_InjectSDLEvent(WindowEvent(window, SDL_WINDOWEVENT_CLOSE));
    // Dispatching WM_CLOSE reaches DefWindowProcW, as no hook is set, and the destruction there
    // sends WM_DESTROY within the same dispatch.
    Pump();
    auto seen = ReceivedOf({WM_CLOSE, WM_DESTROY});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MessagePumpTest, RetainedWindowOutlivesDestroyWindow)
{
    SDL_Window* sdl = Win32_GetSDLWindow(window);
    ASSERT_NE(sdl, nullptr);
    EXPECT_EQ(Win32_GetWindowFromSDL(sdl), window);
    // The hold must be taken while the window is alive; the second attempt below shows that it is
    // refused afterwards.
    ASSERT_TRUE(Win32_RetainWindow(window));
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Win32_GetSDLWindow(window), sdl) << "the swap chain still draws into it";
    EXPECT_FALSE(Win32_RetainWindow(window)) << "a destroyed window cannot be retained anew";
    // Gives back the only hold, after which the handle no longer leads to an SDL window.
    Win32_ReleaseWindow(window);
    EXPECT_EQ(Win32_GetSDLWindow(window), nullptr);
}

TEST_F(MessagePumpTest, ClassWithWindowsCannotBeUnregistered)
{
    EXPECT_FALSE(UnregisterClassW(kClassName, GetModuleHandleW(nullptr)));
    DestroyWindow(window);
    // Later tests are not affected, because CreateTestWindow registers the class again each time.
    EXPECT_TRUE(UnregisterClassW(kClassName, GetModuleHandleW(nullptr)));
    EXPECT_EQ(CreateWindowExW(0, kClassName, L"x", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr), 0)
        << "no such class any more";
}

TEST_F(MessagePumpTest, SizeEventsGiveOneWmSizeOfEachKind)
{
    // The rows run in order on one window, each starting from the state the previous one left.
    // Restored and maximised events carry no size, so their expected 320 x 240 is the size the
    // fixture created.
    const struct {
        Uint8 event;
        int width, height;
        WPARAM kind;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480, SIZE_RESTORED, 640, 480},
        {SDL_WINDOWEVENT_MINIMIZED, 0, 0, SIZE_MINIMIZED, 0, 0},
        {SDL_WINDOWEVENT_RESTORED, 0, 0, SIZE_RESTORED, 320, 240},
        {SDL_WINDOWEVENT_MAXIMIZED, 0, 0, SIZE_MAXIMIZED, 320, 240},
    };
    for (const auto& c : cases) {
        received.clear();
        Win32_InjectSDLEvent(WindowEvent(window, c.event, c.width, c.height));
        // Both reports are queued before the pump runs, and together they may yield only one
        // WM_SIZE.
        Win32_InjectSDLEvent(WindowEvent(window, c.event, c.width, c.height)); // repeated report
        Pump();
        auto sizes = ReceivedOf({WM_SIZE});
        ASSERT_EQ(sizes.size(), 1u) << "event " << int(c.event);
        EXPECT_EQ(sizes[0].wParam, c.kind);
        // The width is in the low word and the height in the high word: 640 x 480 is packed as
        // 0x01E00280.
        EXPECT_EQ(GET_X_LPARAM(sizes[0].lParam), c.expectedWidth);
        EXPECT_EQ(GET_Y_LPARAM(sizes[0].lParam), c.expectedHeight);
    }
}

TEST_F(MessagePumpTest, ClientAreaIsExactlyTheRequestedSize)
{
    RECT rect{0, 0, 800, 600};
    // The rectangle must come back unchanged: no frame is added, so a size passed to
    // CreateWindowExW is the client size.
    EXPECT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    HWND sized = CreateTestWindow(800, 600);
    RECT client{};
    ASSERT_TRUE(GetClientRect(sized, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    DestroyWindow(sized);
}

TEST_F(MessagePumpTest, CurrentSdlEventIsTheOneBehindTheDispatchedMessage)
{
    const SDL_Event* duringMove = nullptr;
    SDL_Event copy{};
    hook = [&](HWND, UINT message, WPARAM, LPARAM) {
        // The assignment inside the condition keeps the pointer for the later check, and the event
        // is copied only when there is one.
        if (message == WM_MOUSEMOVE && (duringMove = Win32_GetCurrentSDLEvent()))
            copy = *duringMove;
        if (message == WM_PAINT) {
            EXPECT_EQ(Win32_GetCurrentSDLEvent(), nullptr) << "paint is synthesised";
        }
        return false;
    };
    ShowWindow(window, SW_SHOW);
    Win32_InjectSDLEvent(MotionEvent(window, 11, 12));
    Pump();
    ASSERT_NE(duringMove, nullptr);
    EXPECT_EQ(copy.type, static_cast<Uint32>(SDL_MOUSEMOTION));
    EXPECT_EQ(copy.motion.x, 11);
    // Outside a dispatch there is no current event, so the pointer must have been reset when the
    // pump finished.
    EXPECT_EQ(Win32_GetCurrentSDLEvent(), nullptr);
}

} // namespace
