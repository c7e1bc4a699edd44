// Console output of Google Benchmark plus ratios between benchmarks of the
// same run, so a figure never mixes two runs' conditions.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

struct Ratio {
    std::string slower, faster;  // benchmark names
    std::string label;           // what slower / faster means
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), ratios(std::move(ratios))
    {
    }

    // The base class prints the runs; the times are also kept by benchmark name for Finalize.
    // Aggregate rows such as mean or median are skipped, and a repeated name overwrites, so the
    // last repetition counts. Adjusted time is per iteration in the benchmark's own unit, so the
    // two sides of a ratio must share a unit.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A ratio is printed only if both names ran, so a benchmark filter drops it silently. With
        // 300 for slower and 10 for faster it prints 30.
        for (const Ratio& r : ratios)
            if (seconds.count(r.slower) && seconds.count(r.faster))
                std::cout << r.label << ": " << seconds[r.slower] / seconds[r.faster] << "\n";
    }

private:
    std::vector<Ratio> ratios;
    std::map<std::string, double> seconds;
};

inline int run_with_ratios(int argc, char** argv, std::vector<Ratio> ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
