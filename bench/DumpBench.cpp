// What reading every message of a large base costs: `kestro-cli dump --json` of a Squish and a
// JAM base of N messages (KESTRO_BENCH_MSGS, 2,000 by default; the README's figures are for
// 100,000), run as a process with its output thrown away, beside the I/O floor: reading the
// base's files once in 1 MiB pieces. At the end each format's dump is printed beside its floor
// with the ratio.
//
// The bases are written by BenchSet.h from KESTRO_BENCH_SEED (default 1) and kept in
// KESTRO_BENCH_DIR when it is set; the program is taken from KESTRO_CLI, else from the build
// tree beside this benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "BenchSet.h"
#include "FileIO.h"
#include "MsgBase.h"

using namespace ftn;

namespace {

const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 2000);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));

std::string CliPath;

struct TBase {
    const benchset::TFormat* Format;
    std::vector<const char*> Extensions;  // every file of the base
    std::string Path;                     // written on first use
    std::string Error;
};

// Writes the base once: one area of kMsgs messages.
void Prepare(TBase& base)
{
    if (!base.Path.empty() || !base.Error.empty()) return;
    try {
        const std::string dir = benchset::SetDir(benchset::BenchRoot("kestro-dump-bench"),
                                                 *base.Format, 1, kMsgs, kSeed);
        benchset::MakeSet(dir, *base.Format, 1, kMsgs, kSeed);
        base.Path = dir + "/area0";
    } catch (const std::exception& e) {
        base.Error = std::string("cannot write the base: ") + e.what();
    }
}

std::vector<std::string> Files(const TBase& base)
{
    std::vector<std::string> files;
    for (const char* ext : base.Extensions) files.push_back(ResolveExt(base.Path, ext));
    return files;
}

void BM_Floor(benchmark::State& state, TBase* base)
{
    Prepare(*base);
    if (!base->Error.empty()) {
        state.SkipWithError(base->Error.c_str());
        return;
    }
    const std::vector<std::string> files = Files(*base);
    int64_t bytes = 0;
    for (auto _ : state) bytes = benchset::ReadOnce(files);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_DumpJson(benchmark::State& state, TBase* base)
{
    Prepare(*base);
    if (!base->Error.empty()) {
        state.SkipWithError(base->Error.c_str());
        return;
    }
    if (CliPath.empty() || ::access(CliPath.c_str(), X_OK) != 0) {
        state.SkipWithError("kestro-cli not found; set KESTRO_CLI");
        return;
    }
    const std::vector<std::string> args = {CliPath, "dump", base->Format->Name, base->Path,
                                           "--json"};
    for (auto _ : state) {
        if (benchset::RunQuiet(args) != 0) {
            state.SkipWithError("kestro-cli dump failed");
            break;
        }
    }
    state.counters["msgs_per_s"] = benchmark::Counter(
        static_cast<double>(kMsgs), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv)
{
    CliPath = benchset::CliProgram(argv[0]);
    const auto& formats = benchset::Formats();
    std::vector<TBase> bases = {{&formats[1], {".sqd", ".sqi", ".sql"}, "", ""},
                                {&formats[2], {".jhr", ".jdt", ".jdx", ".jlr"}, "", ""}};
    for (TBase& base : bases) {
        const std::string prefix = std::string("Dump/") + base.Format->Name + "/";
        benchmark::RegisterBenchmark((prefix + "floor").c_str(), BM_Floor, &base)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "json").c_str(), BM_DumpJson, &base)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d messages per base, seed %u\n", kMsgs, kSeed);
    std::printf("%-8s %12s %12s %8s\n", "base", "floor ms", "dump ms", "ratio");
    for (const TBase& base : bases) {
        const std::string prefix = std::string("Dump/") + base.Format->Name + "/";
        const double floor = reporter.SecondsOf(prefix + "floor");
        const double dump = reporter.SecondsOf(prefix + "json");
        if (floor == 0 || dump == 0) continue;
        std::printf("%-8s %12.3f %12.3f %8.2f\n", base.Format->Name, floor * 1e3, dump * 1e3,
                    dump / floor);
    }
    if (!std::getenv("KESTRO_BENCH_DIR"))
        std::filesystem::remove_all(benchset::BenchRoot("kestro-dump-bench"));
    return reporter.Failed ? 1 : 0;
}
