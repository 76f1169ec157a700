/*
 * The tests drive a ProcessManager by hand, passing made-up time steps to UpdateProcesses, and
 * check which processes were called, in what order and when they left the list. The value an
 * update returns is read as two packed counters: successes in the upper 16 bits, failures and
 * aborts in the lower 16. RecordingProcess writes its calls into a log owned by the test, while
 * DelayProcess and ExecProcess are observed through their callbacks. Removal is checked with the
 * process count and with weak pointers, after the test has dropped its own reference.
 */
#include "events/DelayProcess.h"
#include "events/ExecProcess.h"
#include "events/ProcessManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Time is counted in nanoseconds, so a half-second tick is kSecond / 2 = 500'000'000.
constexpr int64_t kSecond = 1'000'000'000;

// Records every call the manager makes on it as "<name>.<call>".
class RecordingProcess : public Process {
public:
    // Without an update action the process never ends by itself and stays in the manager, which
    // some tests rely on.
    RecordingProcess(std::string name, std::vector<std::string>& log,
                     std::function<void(RecordingProcess&)> update = {})
        : name(std::move(name))
        , log(log)
        , update(std::move(update))
    {}

    void OnInit() override
    {
        log.push_back(name + ".init");
        Process::OnInit();
    }
    void OnUpdate(const GameTimerDelta&) override
    {
        log.push_back(name + ".update");
        if (update)
            update(*this);
    }
    void OnSuccess() override { log.push_back(name + ".success"); }
    void OnFail() override { log.push_back(name + ".fail"); }
    void OnAbort() override { log.push_back(name + ".abort"); }

private:
    std::string name;
    // Held by reference, so the log must outlive the process. A call may still be recorded while
    // the manager is being destroyed, which is why the tests declare the log before the manager.
    std::vector<std::string>& log;
    std::function<void(RecordingProcess&)> update;
};

// Builds the timing of the index-th tick, counted from 1, with a constant step: Tick(kSecond / 2,
// 3) has a delta of 0.5 s and a total of 1.5 s.
GameTimerDelta Tick(int64_t step, int index)
{
    return GameTimerDelta{step, step * index};
}

TEST(ProcessManager, EmptyManagerReportsNothing)
{
    ProcessManager manager;
    EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 1)), 0u);
}

// A 2 s delay driven by 0.5 s ticks, with a child. The child starts on the
// delay's last tick when another process follows the delay in the list, and on
// the tick after when the delay is the last process.
TEST(ProcessManager, DelayChainOnHalfSecondTicks)
{
    struct Case {
        bool delayIsLast;
        int childStartTick;
    };
    for (const Case test : {Case{true, 5}, Case{false, 4}}) {
        SCOPED_TRACE(test.delayIsLast ? "delay last" : "delay followed by another process");
        std::vector<std::string> log;
        std::vector<float> progress;
        // The callbacks capture this variable by reference, so the loop below has to advance this
        // one and not declare its own.
        int tick = 0;
        int childStartedOn = 0;

        ProcessManager manager;
        auto delay = std::make_shared<DelayProcess>(2 * kSecond, [&](const GameTimerDelta& timing, float p) {
            progress.push_back(p);
            EXPECT_EQ(timing.deltaTime, kSecond / 2);
            EXPECT_EQ(timing.totalTime, kSecond / 2 * tick);
            return true;
        });
        EXPECT_FLOAT_EQ(delay->GetRate(), 0.5f);
        delay->AttachChild(std::make_shared<RecordingProcess>("child", log, [&](RecordingProcess& self) {
            childStartedOn = tick;
            self.Succeed();
        }));
        auto watchedDelay = manager.AttachProcess(delay);
        // Drops the test's reference, leaving the manager as owner. Otherwise watchedDelay could
        // not expire when the delay is removed.
        delay.reset();
        if (!test.delayIsLast)
            manager.AttachProcess(std::make_shared<RecordingProcess>("other", log));

        for (tick = 1; tick <= 3; ++tick)
            EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond / 2, tick)), 0u);
        EXPECT_FALSE(watchedDelay.expired());

        tick = 4;
        // The child may succeed in this update or in the next, depending on the case, so both
        // results are kept and their sum is compared.
        const uint32_t result = manager.UpdateProcesses(Tick(kSecond / 2, tick));
        EXPECT_TRUE(watchedDelay.expired()); // succeeded and removed on the fourth tick
        EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

        tick = 5;
        const uint32_t nextResult = manager.UpdateProcesses(Tick(kSecond / 2, tick));
        EXPECT_EQ(childStartedOn, test.childStartTick);
        // The delay had a child, so only the child counts as a success.
        EXPECT_EQ(result + nextResult, 1u << 16);
        // The other process has no update action and so is still running, while the delay and its
        // child are gone in both cases.
        EXPECT_EQ(manager.GetProcessCount(), test.delayIsLast ? 0u : 1u);
    }
}

TEST(ProcessManager, DelayEndsAccordingToCallbackAndDuration)
{
    struct Case {
        const char* what;
        int64_t duration;
        // Ticks start at 1, so 0 matches none of them and the callback keeps returning true.
        int failOnTick; // callback returns false on this tick (0: never)
        int endTick;
        uint32_t endResult;
        std::vector<float> progress;
    };
    // The progress lists show that the callback also runs on the final tick, even for a duration
    // of zero. In the overshooting case 0.5 s of 0.75 s gives 0.6666667, and 1.0 s of 0.75 s would
    // give 1.33 but is reported as 1.
    const Case cases[] = {
        {"reaching the duration wins over a false callback", 2 * kSecond, 4, 4, 1u << 16, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"false callback before the duration fails", 2 * kSecond, 2, 2, 1u, {0.25f, 0.5f}},
        {"zero duration succeeds at once", 0, 0, 1, 1u << 16, {1.0f}},
        {"negative duration succeeds at once", -kSecond, 0, 1, 1u << 16, {1.0f}},
        {"progress is clamped to 1 on an overshooting tick", kSecond * 3 / 4, 0, 2, 1u << 16, {0.6666667f, 1.0f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<float> progress;
        int tick = 0;
        ProcessManager manager;
        manager.AttachProcess(std::make_shared<DelayProcess>(test.duration, [&](const GameTimerDelta&, float p) {
            progress.push_back(p);
            return tick != test.failOnTick;
        }));
        uint32_t result = 0;
        for (tick = 1; tick <= test.endTick; ++tick) {
            result = manager.UpdateProcesses(Tick(kSecond / 2, tick));
            EXPECT_EQ(manager.GetProcessCount(), tick == test.endTick ? 0u : 1u);
        }
        EXPECT_EQ(result, test.endResult);
        // Stops the test on a length mismatch, since the loop indexes both vectors with the same
        // counter.
        ASSERT_EQ(progress.size(), test.progress.size());
        for (size_t i = 0; i < progress.size(); ++i)
            EXPECT_FLOAT_EQ(progress[i], test.progress[i]);
    }
}

TEST(ProcessManager, FailedOrAbortedProcessIsRemovedAndItsChildOnlyAborted)
{
    struct Case {
        const char* what;
        // A factory, because each case needs a new process bound to the log of its own loop pass.
        std::function<std::shared_ptr<Process>(std::vector<std::string>&)> make;
        std::vector<std::string> expected; // log after the update
    };
    const Case cases[] = {
        {"exec returning false",
         [](std::vector<std::string>&) { return std::make_shared<ExecProcess>([] { return false; }); },
         {}},
        {"failing in its update",
         [](std::vector<std::string>& log) {
             return std::make_shared<RecordingProcess>("p", log, [](RecordingProcess& p) { p.Fail(); });
         },
         {"p.init", "p.update", "p.fail"}},
        {"aborting in its update",
         [](std::vector<std::string>& log) {
             return std::make_shared<RecordingProcess>("p", log, [](RecordingProcess& p) { p.Abort(); });
         },
         {"p.init", "p.update", "p.abort"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> log;
        ProcessManager manager;
        std::shared_ptr<Process> process = test.make(log);
        process->AttachChild(std::make_shared<RecordingProcess>("child", log));
        std::weak_ptr<Process> watched = manager.AttachProcess(process);
        process.reset();

        // An abort is counted in the lower half just like a failure, so one value fits all cases.
        EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 1)), 1u);
        EXPECT_EQ(manager.GetProcessCount(), 0u);
        EXPECT_TRUE(watched.expired());
        // The child never ran; it was told it is aborted when its parent went.
        std::vector<std::string> expected = test.expected;
        expected.push_back("child.abort");
        EXPECT_EQ(log, expected);

        // A second update shows that the child was not left behind to start later.
        manager.UpdateProcesses(Tick(kSecond, 2));
        EXPECT_EQ(log, expected);
    }
}

TEST(ProcessManager, ExecRunsItsCallableOnceAndCountsResults)
{
    int runs = 0;
    ProcessManager manager;
    // The comparison is true after the increment, so this callable both counts its run and reports
    // success.
    manager.AttachProcess(std::make_shared<ExecProcess>([&] { return ++runs > 0; }));
    manager.AttachProcess(std::make_shared<ExecProcess>([&] { return ++runs > 0; }));
    manager.AttachProcess(std::make_shared<ExecProcess>([&] {
        ++runs;
        return false;
    }));
    EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 1)), (2u << 16) | 1u);
    EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 2)), 0u);
    EXPECT_EQ(runs, 3);
}

TEST(ProcessManager, AttachChildTwiceBuildsAChainThatRunsInOrder)
{
    std::vector<std::string> log;
    auto succeed = [](RecordingProcess& p) { p.Succeed(); };
    auto first = std::make_shared<RecordingProcess>("first", log, succeed);
    first->AttachChild(std::make_shared<RecordingProcess>("second", log, succeed));
    // Attached to first again, yet it lands behind second: the chain becomes first, second, third,
    // as the PeekChild checks confirm.
    first->AttachChild(std::make_shared<RecordingProcess>("third", log, succeed));
    ASSERT_NE(first->PeekChild(), nullptr);
    ASSERT_NE(first->PeekChild()->PeekChild(), nullptr);
    EXPECT_EQ(first->PeekChild()->PeekChild()->PeekChild(), nullptr);

    ProcessManager manager;
    manager.AttachProcess(first);
    first.reset();
    // Each child is appended behind the last process and so waits for the next update.
    for (int tick = 1; tick <= 3; ++tick)
        manager.UpdateProcesses(Tick(kSecond, tick));
    // One process runs per update: first on tick 1, second on tick 2, third on tick 3.
    EXPECT_EQ(log,
              (std::vector<std::string>{"first.init", "first.update", "first.success", "second.init", "second.update",
                                        "second.success", "third.init", "third.update", "third.success"}));
    EXPECT_EQ(manager.GetProcessCount(), 0u);
}

TEST(ProcessManager, ProcessInAnUnknownStateStaysWithoutBeingUpdated)
{
    std::vector<std::string> log;
    auto paused = std::make_shared<RecordingProcess>("paused", log);
    paused->SetState(3);
    ProcessManager manager;
    manager.AttachProcess(paused);
    EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 1)), 0u);
    // An empty log means that not even OnInit was called.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.GetProcessCount(), 1u);

    // Aborted from outside, it is finished at the next visit.
    paused->Abort();
    EXPECT_EQ(manager.UpdateProcesses(Tick(kSecond, 2)), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"paused.abort"});
}

TEST(ProcessManager, DestroyingTheManagerAbortsOnlyTheChildren)
{
    std::vector<std::string> log;
    {
        ProcessManager manager;
        // Declared after the manager, so this reference is released first and the manager's
        // destructor drops the last one.
        auto parent = std::make_shared<RecordingProcess>("parent", log);
        parent->AttachChild(std::make_shared<RecordingProcess>("child", log));
        manager.AttachProcess(parent);
        manager.UpdateProcesses(Tick(kSecond, 1));
    }
    // The running parent gets no final call of its own, neither abort nor fail. The log lives
    // outside the block so that it can be read after the manager is gone.
    EXPECT_EQ(log, (std::vector<std::string>{"parent.init", "parent.update", "child.abort"}));
}

} // namespace
