#pragma once
// The main of a benchmark program that compares two ways of doing one job: runs
// every benchmark with the console report, keeps the real time per iteration of
// each, then prints the ratios the program asks for.

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchsupport {

// Real time per iteration, by benchmark name, in the benchmark's time unit.
using RunTimes = std::map<std::string, double>;

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    const RunTimes& Times() const { return m_times; }

private:
    RunTimes m_times;
};

inline int RunAndPrintRatios(int argc, char** argv, const std::function<void(const RunTimes&)>& printRatios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimesReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    printRatios(reporter.Times());
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
