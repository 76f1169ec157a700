// One run that compares the frame time of five loops at 800x600 in a window under X: the
// plain clear-and-present loop, the engine's empty frame, the demo world with shadows, the
// demo world with shadows and the debug menus, and the demo world drawn with flat shading
// (its floor). The machine may be busy with other work,
// so the rows run interleaved, round after round, and the table takes each row's median
// round; the system load before and after the run is printed beside the figures.
//
// Usage: render_loop_bench [--rounds=N] [Google Benchmark flags]. Run with DISPLAY set.

#include "FrameRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Row {
    const char* label;
    void (*function)(benchmark::State&);
    double minTime; // seconds per round
};

constexpr Row kRows[] = {
    {"plain clear-and-present", BM_PlainClearAndPresent, 3.0},
    {"engine empty frame", BM_EngineEmptyFrame, 3.0},
    {"demo scene, shadows", BM_DemoSceneFrame, 5.0},
    {"demo scene, shadows, menus", BM_DemoSceneFrameWithMenus, 5.0},
    {"demo scene, flat shading", BM_DemoSceneFlatShading, 5.0},
};
constexpr size_t kRowCount = std::size(kRows);

// One round of one row as the benchmark library reported it.
struct Measurement {
    double framesPerSecond = 0.0;
    std::map<std::string, double> counters;
};

// The load averages as the system reports them, or a note where it does not.
std::string LoadAverages()
{
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (!(file >> one >> five >> fifteen))
        return "not available";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
    return text;
}

// Prints every run as usual and keeps the frame rates for the table at the end.
class FrameTimeReporter : public benchmark::ConsoleReporter {
public:
    explicit FrameTimeReporter(std::map<std::string, size_t> rowOfName)
        : rowOf(std::move(rowOfName))
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto row = rowOf.find(run.run_name.function_name);
            if (row == rowOf.end() || run.error_occurred || run.iterations == 0 || run.real_accumulated_time <= 0.0)
                continue;
            Measurement measurement;
            measurement.framesPerSecond = static_cast<double>(run.iterations) / run.real_accumulated_time;
            for (const auto& [name, counter] : run.counters)
                measurement.counters[name] = counter.value;
            rounds[row->second].push_back(std::move(measurement));
        }
    }

    void PrintTable() const
    {
        const Measurement* plain = Median(0);
        std::printf("\nFrame time, 800x600, median of %zu round(s) per row (min-max fps over the rounds):\n",
                    rounds[0].size());
        std::printf("%-28s %9s %9s %9s %15s %12s  %s\n", "row", "fps", "ms/frame", "vs plain", "fps range",
                    "CPU ms/frame", "record / submit / present ms");
        for (size_t row = 0; row < kRowCount; ++row) {
            const Measurement* median = Median(row);
            if (!median) {
                std::printf("%-28s %9s\n", kRows[row].label, "no result");
                continue;
            }
            const auto [low, high] = std::minmax_element(
                rounds[row].begin(), rounds[row].end(),
                [](const Measurement& a, const Measurement& b) { return a.framesPerSecond < b.framesPerSecond; });
            char ratio[16] = "-";
            if (plain)
                std::snprintf(ratio, sizeof ratio, "%.2f", median->framesPerSecond / plain->framesPerSecond);
            char range[32];
            std::snprintf(range, sizeof range, "%.1f-%.1f", low->framesPerSecond, high->framesPerSecond);
            const auto cpu = median->counters.find("cpu_ms");
            std::printf("%-28s %9.1f %9.2f %9s %15s %12.2f  %s\n", kRows[row].label, median->framesPerSecond,
                        1000.0 / median->framesPerSecond, ratio, range,
                        cpu == median->counters.end() ? 0.0 : cpu->second, Stages(*median).c_str());
        }
    }

private:
    // The round with the median frame rate (the lower middle one of an even count).
    const Measurement* Median(size_t row) const
    {
        if (rounds[row].empty())
            return nullptr;
        std::vector<const Measurement*> sorted;
        for (const Measurement& measurement : rounds[row])
            sorted.push_back(&measurement);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Measurement* a, const Measurement* b) { return a->framesPerSecond < b->framesPerSecond; });
        return sorted[(sorted.size() - 1) / 2];
    }

    static std::string Stages(const Measurement& measurement)
    {
        const auto value = [&](const char* name) {
            const auto found = measurement.counters.find(name);
            return found == measurement.counters.end() ? -1.0 : found->second;
        };
        if (value("record_ms") < 0.0)
            return "";
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", value("record_ms"), value("submit_ms"),
                      value("present_ms"));
        return text;
    }

    std::map<std::string, size_t> rowOf;
    std::vector<Measurement> rounds[kRowCount];
};

// Takes --rounds=N out of the arguments (default 3).
int TakeRounds(int& argc, char** argv)
{
    constexpr std::string_view flag = "--rounds=";
    int rounds = 3;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, flag.size()) == flag)
            rounds = std::max(1, std::atoi(argv[i] + flag.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = TakeRounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::map<std::string, size_t> rowOf;
    for (int round = 1; round <= rounds; ++round) {
        for (size_t row = 0; row < kRowCount; ++row) {
            const std::string name = std::string(kRows[row].label) + "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(name.c_str(), kRows[row].function)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(kRows[row].minTime);
            rowOf[name] = row;
        }
    }

    const std::string loadBefore = LoadAverages();
    FrameTimeReporter reporter(rowOf);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), LoadAverages().c_str());
    benchmark::Shutdown();
    return 0;
}
