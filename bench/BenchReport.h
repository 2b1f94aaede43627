// The console report of the benchmark programs that print ratios at the end: it keeps the time
// per iteration of each benchmark by the name it was registered under, and whether a run failed.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchset {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                Failed = true;
            else if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                Seconds[r.run_name.function_name] = r.real_accumulated_time / r.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The seconds per iteration of the benchmark, or 0 when it did not run.
    double SecondsOf(const std::string& name) const
    {
        const auto it = Seconds.find(name);
        return it == Seconds.end() ? 0 : it->second;
    }

    std::map<std::string, double> Seconds;
    bool Failed = false;
};

}  // namespace benchset
