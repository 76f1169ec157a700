// Events and semaphores: reset modes, timeouts, counts, bad handles, and
// signalling between threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Closes its handle when the scope ends, also when a failed ASSERT leaves the test early. Each
// handle gets a single closer, since closing it twice fails.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

// Waits twice on each event: a successful wait uses up an auto-reset signal, while a manual-reset
// event stays set for the second wait.
TEST(KernelObjectTest, EventResetModesDecideHowManyWaitsASignalSatisfies)
{
    const struct {
        const char* name;
        BOOL manualReset;
        BOOL initiallySet;
        bool setEvent;
        DWORD firstWait;
        DWORD secondWait;
    } cases[] = {
        {"auto-reset, unsignalled", FALSE, FALSE, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto-reset, set once", FALSE, FALSE, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"auto-reset, created set", FALSE, TRUE, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual-reset, set once", TRUE, FALSE, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"manual-reset, created set", TRUE, TRUE, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventW(NULL, c.manualReset, c.initiallySet, NULL);
        ASSERT_NE(event, nullptr);
        HandleCloser closer{event};
        // An event holds a state, not a count, so even after two SetEvent calls an auto-reset
        // event satisfies one wait only.
        if (c.setEvent) {
            EXPECT_TRUE(SetEvent(event));
            EXPECT_TRUE(SetEvent(event)) << "setting a set event changes nothing";
        }
        EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObjectEx(event, 1, TRUE), c.secondWait);
        // Manual-reset events are still set at this point, so the time-out below proves that
        // ResetEvent cleared them.
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
}

// The count runs from 1 to 2 with the first release, stays at 2 when the next one is refused,
// falls to 0 through two waits and makes the third time out.
TEST(KernelObjectTest, SemaphoreCountsUpToItsMaximum)
{
    HANDLE semaphore = CreateSemaphoreW(NULL, 1, 2, NULL);
    ASSERT_NE(semaphore, nullptr);
    HandleCloser closer{semaphore};
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr)) << "above the maximum";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // A starting count of 3 above a maximum of 2 is refused.
    EXPECT_EQ(CreateSemaphoreW(NULL, 3, 2, NULL), nullptr);
    EXPECT_FALSE(SetEvent(semaphore)) << "not an event";
}

TEST(KernelObjectTest, ClosedAndUnknownHandlesFailCleanly)
{
    // Created set, so a wait on the open handle would succeed at once; WAIT_FAILED below can only
    // come from the handle being closed.
    HANDLE event = CreateEventW(NULL, FALSE, TRUE, NULL);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The address of a local variable stands for a pointer that no create function returned.
    int notAHandle = 0;
    EXPECT_EQ(WaitForSingleObject(&notAHandle, 0), WAIT_FAILED);
}

TEST(KernelObjectTest, InfiniteWaitWakesWhenAnotherThreadSignals)
{
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, NULL);
    HandleCloser closer{event};
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_EQ(WaitForSingleObject(event, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
        woke = true;
    });
    // Holds however far the other thread has got, because nothing has signalled the event yet.
    EXPECT_FALSE(woke.load());
    // If this runs before the other thread starts waiting, the event stays set and its wait still
    // succeeds.
    SetEvent(event);
    waiter.join();
    EXPECT_TRUE(woke.load());
}

// Two threads hand a token back and forth through two auto-reset events, the
// way a fence event is signalled by a worker and waited on by the main thread.
// A lost wake-up shows as a timed-out wait instead of a hang.
TEST(KernelObjectTest, PingPongBetweenThreadsLosesNoSignal)
{
    HANDLE ping = CreateEventW(NULL, FALSE, FALSE, NULL);
    HANDLE pong = CreateEventW(NULL, FALSE, FALSE, NULL);
    HandleCloser closePing{ping}, closePong{pong};
    // Each side signals again only after waiting for the other, so at most one signal per event is
    // pending and none can merge with the next.
    constexpr int kRounds = 5000;
    constexpr DWORD kGenerous = 10000;
    std::atomic<int> failures{0};
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(ping, kGenerous) != WAIT_OBJECT_0)
                ++failures;
            // Answers even after a timed-out wait, so that one failure is counted without stalling
            // the other loop.
            SetEvent(pong);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(ping);
        if (WaitForSingleObject(pong, kGenerous) != WAIT_OBJECT_0)
            ++failures;
    }
    partner.join();
    EXPECT_EQ(failures.load(), 0);
}

// One SetEvent must let all four threads through. The gate stays open, so threads that reach their
// wait late pass as well; an auto-reset event would release just one.
TEST(KernelObjectTest, ManualResetEventReleasesEveryWaiter)
{
    HANDLE gate = CreateEventW(NULL, TRUE, FALSE, NULL);
    HandleCloser closer{gate};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(gate, 10000) == WAIT_OBJECT_0)
                ++released;
        });
    SetEvent(gate);
    // Joining before the count is read, and before the closer runs, means no thread is still using
    // the handle.
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
}

} // namespace
