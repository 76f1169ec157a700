#include "app/GameTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
int64_t fakeNow = 0;
int64_t FakeClock()
{
    return fakeNow;
}

enum class Step { Reset, Tick };

struct ClockStep {
    int64_t clockValue;
    Step step;
    int64_t expectedDelta;
    int64_t expectedTotal;
};

struct TimerCase {
    const char* name;
    int64_t clockAtConstruction;
    std::vector<ClockStep> steps;
};

const TimerCase kCases[] = {
    // The first tick spans the time between the reset and that tick.
    {"first_tick_after_reset", 100, {{1'000, Step::Reset, 0, 0}, {17'000'000, Step::Tick, 16'999'000, 16'999'000}}},
    {"variable_steps_accumulate",
     0,
     {{0, Step::Reset, 0, 0}, {5, Step::Tick, 5, 5}, {12, Step::Tick, 7, 12}, {40, Step::Tick, 28, 40}}},
    {"same_clock_value_gives_zero_delta",
     0,
     {{0, Step::Reset, 0, 0}, {50, Step::Tick, 50, 50}, {50, Step::Tick, 0, 50}}},
    // A step backwards is clamped to 0; the next step is measured from the earlier reading.
    {"backwards_clock_clamps_delta",
     0,
     {{1'000, Step::Reset, 0, 0},
      {1'500, Step::Tick, 500, 500},
      {1'200, Step::Tick, 0, 200},
      {1'300, Step::Tick, 100, 300}}},
    // Reset in the middle of a run restarts totalTime but the next delta is measured from the reset.
    {"reset_restarts_total",
     0,
     {{0, Step::Reset, 0, 0},
      {34'000, Step::Tick, 34'000, 34'000},
      {35'000, Step::Reset, 0, 0},
      {35'250, Step::Tick, 250, 250}}},
    // Without a reset the clock counts from its construction.
    {"construction_acts_as_reset", 7'000, {{7'010, Step::Tick, 10, 10}}},
};

void PrintTo(const TimerCase& c, std::ostream* out)
{
    *out << c.name;
}

class GameTimerCases : public ::testing::TestWithParam<TimerCase> {};

TEST_P(GameTimerCases, TickArithmetic)
{
    const TimerCase& c = GetParam();
    fakeNow = c.clockAtConstruction;
    GameTimer timer(&FakeClock);
    for (const ClockStep& step : c.steps) {
        fakeNow = step.clockValue;
        if (step.step == Step::Reset)
            timer.Reset();
        else
            timer.Tick();
        EXPECT_EQ(timer.deltaTime, step.expectedDelta) << "at clock " << step.clockValue;
        EXPECT_EQ(timer.totalTime, step.expectedTotal) << "at clock " << step.clockValue;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, GameTimerCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameTimer, SteadyClockNeverGoesBack)
{
    GameTimer timer;
    timer.Reset();
    for (int i = 0; i < 100; ++i) {
        timer.Tick();
        ASSERT_GE(timer.deltaTime, 0);
        ASSERT_EQ(timer.totalTime, timer.currentTime - timer.baseTime);
    }
}
} // namespace
