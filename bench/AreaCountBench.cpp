// What counting the areas costs at every start, beside the I/O floor: N areas of each base
// format with M messages each (KESTRO_BENCH_AREAS, KESTRO_BENCH_MSGS; a small set by default),
// counted the way `kestro-cli areas --count` and the area window count them (read the tosser
// configuration, then for each area open the base, take the message count and the last-read
// number, close). The floor reads once only the bytes a count needs: the configuration; for
// *.MSG the folder's listing and the last-read file; for Squish and JAM the base header, the
// index and the last-read file, each opened by its known name.
//
// At the end each set's count is printed beside its floor with the ratio, and the file
// operations one count makes per area. The sets are written from KESTRO_BENCH_SEED (default 1)
// by BenchSet.h and kept in KESTRO_BENCH_DIR when it is set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AreaList.h"
#include "BenchReport.h"
#include "BenchSet.h"
#include "FileIO.h"
#include "MsgBase.h"

using namespace ftn;

namespace {

const int kAreas = benchset::EnvInt("KESTRO_BENCH_AREAS", 20);
const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 10);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));

std::string BenchRoot()
{
    return benchset::BenchRoot("kestro-bench");
}

// One set to count: the areas of one format, or of all three in one AREAS.BBS.
struct TSet {
    std::string Name;
    std::vector<const benchset::TFormat*> Formats;
    std::string Cfg;
    std::string Error;
};

void Prepare(TSet& set)
{
    if (!set.Cfg.empty() || !set.Error.empty()) return;
    try {
        set.Cfg =
            benchset::MakeCombinedSet(BenchRoot(), set.Name, set.Formats, kAreas, kMsgs, kSeed);
    } catch (const std::exception& e) {
        set.Error = e.what();
    }
}

// The file operations of the last counted iteration, per area.
std::map<std::string, std::map<std::string, double>> IoPerArea;

void ReportIo(benchmark::State& state, const TSet& set)
{
    const double areas = static_cast<double>(state.iterations()) *
                         static_cast<double>(kAreas * static_cast<int>(set.Formats.size()));
    auto& io = IoPerArea[set.Name];
    io["opens"] = static_cast<double>(IoStats.Opens) / areas;
    io["lookups"] = static_cast<double>(IoStats.Stats) / areas;
    io["fstats"] = static_cast<double>(IoStats.FileStats) / areas;
    io["listings"] = static_cast<double>(IoStats.Listings) / areas;
    io["reads"] = static_cast<double>(IoStats.Reads) / areas;
    io["bytes"] = static_cast<double>(IoStats.BytesRead) / areas;
    for (const auto& [name, value] : io) state.counters[name] = value;
}

void BM_Count(benchmark::State& state, TSet* set)
{
    Prepare(*set);
    if (!set->Error.empty()) {
        state.SkipWithError(("cannot write the bases: " + set->Error).c_str());
        return;
    }
    IoStats.Reset();
    for (auto _ : state) {
        TAreaList areas;
        areas.LoadConfig(set->Cfg, ctAreasBbs);
        int64_t total = 0;
        for (int i = 0; i < areas.Count(); ++i) {
            TMsgBase base;
            base.SetUserName(benchset::kUser);
            const TAreaCount count = CountArea(*areas.GetArea(i), base);
            total += count.MsgCount - count.LastRead;
        }
        benchmark::DoNotOptimize(total);
    }
    ReportIo(state, *set);
}

// Reads exactly what counting needs to know, and nothing else.
void BM_Floor(benchmark::State& state, TSet* set)
{
    Prepare(*set);
    if (!set->Error.empty()) {
        state.SkipWithError(("cannot write the bases: " + set->Error).c_str());
        return;
    }
    std::string text;
    ReadWholeFile(set->Cfg, text);
    const std::vector<benchset::TSetArea> areas = benchset::AreasOfSet(text);
    for (auto _ : state) {
        std::string data;
        ReadWholeFile(set->Cfg, data);
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(benchset::ReadCountFloor(areas));
    }
}

// The command itself, as a process: kestro-cli areas --count, its output thrown away. The
// program is taken from KESTRO_CLI, else from the build tree beside this benchmark.
std::string CliPath;

void BM_CliCount(benchmark::State& state, TSet* set)
{
    Prepare(*set);
    if (!set->Error.empty()) {
        state.SkipWithError(("cannot write the bases: " + set->Error).c_str());
        return;
    }
    if (CliPath.empty() || ::access(CliPath.c_str(), X_OK) != 0) {
        state.SkipWithError("kestro-cli not found; set KESTRO_CLI");
        return;
    }
    const std::vector<std::string> args = {CliPath,    "areas",       "--cfg-type",
                                           "areasbbs", "--cfg",       set->Cfg,
                                           "--count",  "--user-name", benchset::kUser};
    for (auto _ : state) {
        if (benchset::RunQuiet(args) != 0) {
            state.SkipWithError("kestro-cli failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CliPath = benchset::CliProgram(argv[0]);
    std::vector<std::unique_ptr<TSet>> sets;
    for (const benchset::TFormat& f : benchset::Formats())
        sets.push_back(std::make_unique<TSet>(TSet{f.Name, {&f}, "", ""}));
    sets.push_back(std::make_unique<TSet>(TSet{"all", benchset::AllFormats(), "", ""}));
    for (auto& set : sets) {
        const std::string prefix = "AreaCount/" + set->Name + "/";
        benchmark::RegisterBenchmark((prefix + "floor").c_str(), BM_Floor, set.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "count").c_str(), BM_Count, set.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "cliProcess").c_str(), BM_CliCount, set.get())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d areas x %d messages per format, seed %u\n", kAreas, kMsgs, kSeed);
    std::printf("%-8s %12s %12s %8s   per area: opens lookups listings reads bytes\n", "set",
                "floor ms", "count ms", "ratio");
    for (auto& set : sets) {
        const std::string prefix = "AreaCount/" + set->Name + "/";
        const double floor = reporter.SecondsOf(prefix + "floor");
        const double count = reporter.SecondsOf(prefix + "count");
        if (floor == 0 || count == 0) continue;
        auto& io = IoPerArea[set->Name];
        std::printf("%-8s %12.3f %12.3f %8.2f   %.1f %.1f %.1f %.1f %.0f\n", set->Name.c_str(),
                    floor * 1e3, count * 1e3, count / floor, io["opens"], io["lookups"],
                    io["listings"], io["reads"], io["bytes"]);
    }
    if (!std::getenv("KESTRO_BENCH_DIR")) std::filesystem::remove_all(BenchRoot());
    return 0;
}
