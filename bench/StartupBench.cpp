// What starting kestro-cli costs beyond the C++ runtime: `kestro-cli --version` beside a program
// that only returns (EmptyProgram), linked the same way (the same libraries, dynamically), each
// run as a process and waited for. At the end the two are printed with their ratio; whatever
// kestro-cli adds at its start (static constructors, tables built) shows in it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "BenchSet.h"
#include "FileIO.h"

namespace {

std::string CliPath, EmptyPath;

void Run(benchmark::State& state, const std::vector<std::string>& args)
{
    if (::access(args[0].c_str(), X_OK) != 0) {
        state.SkipWithError((args[0] + " not found").c_str());
        return;
    }
    for (auto _ : state)
        if (benchset::RunQuiet(args) != 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
}

void BM_Empty(benchmark::State& state)
{
    Run(state, {EmptyPath});
}

void BM_CliVersion(benchmark::State& state)
{
    Run(state, {CliPath, "--version"});
}

}  // namespace

int main(int argc, char** argv)
{
    CliPath = benchset::CliProgram(argv[0]);
    EmptyPath = ftn::ExtractFileDir(argv[0]) + "/EmptyProgram";
    benchmark::RegisterBenchmark("Startup/empty", BM_Empty)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Startup/version", BM_CliVersion)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double empty = reporter.SecondsOf("Startup/empty");
    const double version = reporter.SecondsOf("Startup/version");
    if (empty > 0 && version > 0)
        std::printf(
            "\nkestro-cli --version %.3f ms, the program that only returns %.3f ms, ratio %.2f\n",
            version * 1e3, empty * 1e3, version / empty);
    return reporter.Failed ? 1 : 0;
}
