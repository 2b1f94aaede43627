// What the full-text index costs and gives, on the profile of SearchSet.h (KESTRO_BENCH_MSGS
// messages in KESTRO_BENCH_AREAS areas, a small set by default; the figures of
// docs/PERFORMANCE.md are for 1,000,000 in 3,000):
//
// - Search/read: reading every message once through the library (open each base, each message
//   with its text as the index takes it), the floor of a build;
// - Search/build: `kestro-cli index --rebuild` as a process, with its peak resident size;
// - Search/query/newest and /relevance: 100 mixed queries (a rare word, two common words, a
//   phrase, a from: filter with a word; 25 of each), the first 50 hits of each, with the
//   median and the slowest query;
// - Search/update: one new message in each of 100 areas (written through the library as a
//   tosser would), then the update of the index (the signature of every area, the 100 changed
//   ones read); the messages are deleted again afterwards, so the set stays as it was;
// - Search/unindexed: the same queries through the reader's own search over the largest area
//   (every hit of the area, reading it through), for comparison.
//
// At the end the figures are printed beside the floors they are held to.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AreaList.h"
#include "BenchReport.h"
#include "SearchIndex.h"
#include "SearchSet.h"
#ifdef KESTRO_HAVE_CORE
#include "MsgSearch.h"
#endif

using namespace ftn;

namespace {

const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 3000);
const int kAreas = benchset::EnvInt("KESTRO_BENCH_AREAS", 30);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));

std::string CliPath;

struct TState {
    std::string Error;
    benchset::TSearchSet Set;
    std::string Cache;  // XDG_CACHE_HOME of the index
    std::string Identity;
    std::vector<search::TIndexArea> Areas;
    bool Built = false;
    double PeakMiB = 0;
    double TextMiB = 0, IndexMiB = 0;
    double Median[2] = {0, 0}, Slowest[2] = {0, 0};
    double UpdateMs = 0;
    int UpdateAreas = 0;
    double UnindexedMedian = 0, UnindexedSlowest = 0;
    int UnindexedMsgs = 0;
} S;

std::string IndexFile();
std::unique_ptr<search::TSearchIndex> OpenIndex();

void Prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    try {
        const std::string root = benchset::BenchRoot("kestro-search-bench");
        const std::string dir = root + "/search-" + std::to_string(kMsgs) + "x" +
                                std::to_string(kAreas) + "-s" + std::to_string(kSeed);
        S.Set = benchset::MakeSearchSet(dir, kMsgs, kAreas, kSeed);
        S.Cache = dir + "-cache";
        S.Identity = search::ConfigIdentity(ctAreasBbs, S.Set.Cfg);
        // The areas as kestro-cli reads them from the configuration, so that the index it
        // builds is the one updated here.
        TAreaList list;
        list.LoadConfig(S.Set.Cfg, ctAreasBbs);
        for (int i = 0; i < list.Count(); ++i) {
            const TArea& a = *list.GetArea(i);
            S.Areas.push_back({a.Name, a.Path, a.Style, a.AreaStyle});
        }
        // An index an earlier run built (in KESTRO_BENCH_DIR) serves the queries, so that they
        // can run alone (--benchmark_filter=query).
        if (FileExists(IndexFile())) S.Built = OpenIndex()->CompleteAreas() == kAreas;
    } catch (const std::exception& e) {
        S.Error = std::string("cannot write the set: ") + e.what();
    }
}

std::string IndexFile()
{
    const std::string dir = S.Cache + "/kestro/";
    const std::string name = search::TSearchIndex::FileFor(S.Identity);
    return dir + ExtractFileName(name);
}

std::unique_ptr<search::TSearchIndex> OpenIndex()
{
    return std::make_unique<search::TSearchIndex>(IndexFile(), S.Identity);
}

// Runs kestro-cli with the cache folder of the set; returns its exit status and peak resident
// size in KiB.
int RunCli(std::vector<std::string> args, long& maxRssKib)
{
    std::vector<std::string> env = {"XDG_CACHE_HOME=" + S.Cache};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    maxRssKib = usage.ru_maxrss;
    return WEXITSTATUS(status);
}

void BM_Read(benchmark::State& state)
{
    Prepare();
    if (!S.Error.empty()) return state.SkipWithError(S.Error.c_str());
    int64_t bytes = 0, msgs = 0;
    for (auto _ : state) {
        bytes = msgs = 0;
        for (const search::TIndexArea& a : S.Areas) {
            TMsgBase base;
            base.SetStyle(a.Style);
            base.SetPathName(a.Path);
            base.SetAreaStyle(a.AreaStyle);
            base.SetOpenReadOnly(true);
            base.Open();
            for (int p = 1, n = base.MsgCount(); p <= n; ++p) {
                TMailMsg* msg = base.GotoMsg(p);
                bytes += static_cast<int64_t>(search::IndexedText(*msg).size() +
                                              msg->Subject.size() + msg->FromName.size());
                ++msgs;
            }
        }
    }
    state.counters["msgs"] = static_cast<double>(msgs);
    state.counters["text_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_Build(benchmark::State& state)
{
    Prepare();
    if (!S.Error.empty()) return state.SkipWithError(S.Error.c_str());
    long rss = 0;
    for (auto _ : state) {
        if (RunCli({CliPath, "index", "--cfg-type", "areasbbs", "--cfg", S.Set.Cfg, "--rebuild"},
                   rss) != 0)
            return state.SkipWithError("kestro-cli index failed");
    }
    S.Built = true;
    S.PeakMiB = static_cast<double>(rss) / 1024;
    auto index = OpenIndex();
    S.TextMiB = static_cast<double>(index->TextBytes()) / (1 << 20);
    int64_t size = 0;
    for (const std::string& file : index->Files())
        for (const char* ext : {"", "-wal"}) size += std::max<int64_t>(0, FileSizeOf(file + ext));
    S.IndexMiB = static_cast<double>(size) / (1 << 20);
    state.counters["peak_MiB"] = S.PeakMiB;
    state.counters["text_MiB"] = S.TextMiB;
    state.counters["index_MiB"] = S.IndexMiB;
    state.counters["msgs"] = static_cast<double>(index->MessageCount());
}

// The 100 queries, from the set's vocabularies and names.
std::vector<std::string> Queries()
{
    std::vector<std::string> q;
    std::mt19937 random(kSeed + 100);
    for (int i = 0; i < 100; ++i) {
        const bool cyr = i % 2 == 1;
        const benchset::TVocabulary& v = benchset::Vocabulary(cyr);
        const auto rank = [&](size_t low, size_t high) {
            return v.Words[std::uniform_int_distribution<size_t>(low, high)(random)];
        };
        switch (i / 2 % 4) {
            case 0:  // a rare word
                q.push_back(rank(5000, v.Words.size() - 1));
                break;
            case 1:  // two common words
                q.push_back(rank(5, 60) + " " + rank(5, 60));
                break;
            case 2:  // a phrase of two frequent words
                q.push_back("\"" + rank(0, 30) + " " + rank(0, 30) + "\"");
                break;
            default: {  // a sender and a word
                const auto& names = cyr ? S.Set.CyrillicNames : S.Set.LatinNames;
                const std::string name =
                    names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
                q.push_back("from:\"" + name + "\" " + rank(30, 400));
                break;
            }
        }
    }
    return q;
}

void Percentiles(std::vector<double> ms, double& median, double& slowest)
{
    std::sort(ms.begin(), ms.end());
    median = ms.empty() ? 0 : ms[ms.size() / 2];
    slowest = ms.empty() ? 0 : ms.back();
}

void BM_Query(benchmark::State& state, search::TOrder order)
{
    Prepare();
    if (!S.Built) return state.SkipWithError("the index was not built");
    auto index = OpenIndex();
    std::vector<search::TQuery> queries;
    for (const std::string& text : Queries()) queries.push_back(search::ParseQuery(text));
    std::vector<double> ms;
    int64_t hits = 0;
    for (auto _ : state) {
        ms.clear();
        hits = 0;
        for (const search::TQuery& q : queries) {
            const auto start = std::chrono::steady_clock::now();
            hits += static_cast<int64_t>(index->Search(q, order, 50).size());
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    const int o = order == search::soNewest ? 0 : 1;
    Percentiles(ms, S.Median[o], S.Slowest[o]);
    state.counters["median_ms"] = S.Median[o];
    state.counters["slowest_ms"] = S.Slowest[o];
    state.counters["hits"] = static_cast<double>(hits);
}

void Post(const search::TIndexArea& area, bool add)
{
    TMsgBase base;
    base.SetStyle(area.Style);
    base.SetPathName(area.Path);
    base.SetAreaStyle(asEcho);
    base.Open();
    if (add) {
        TMailMsg* msg = base.NewMsg();
        msg->FromName = "Bench Tosser";
        msg->ToName = "All";
        msg->Subject = "new mail";
        msg->GetLines() = {"freshly tossed benchword"};
        base.WriteMsg();
    } else if (base.MsgCount() > 0) {
        base.GotoMsg(base.MsgCount());
        if (base.Msg()->FromName == "Bench Tosser") base.DeleteMsg();
    }
    base.Close();
}

void BM_Update(benchmark::State& state)
{
    Prepare();
    if (!S.Built) return state.SkipWithError("the index was not built");
    auto index = OpenIndex();
    const size_t step = std::max<size_t>(1, S.Areas.size() / 100);
    std::vector<const search::TIndexArea*> touched;
    for (size_t i = 0; i < S.Areas.size() && touched.size() < 100; i += step)
        touched.push_back(&S.Areas[i]);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto* a : touched) Post(*a, true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const search::TUpdateReport r = index->Update(S.Areas);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        ++runs;
        state.PauseTiming();
        if (r.Added != static_cast<int>(touched.size()))
            state.SkipWithError("the update did not find every new message");
        for (const auto* a : touched) Post(*a, false);
        index->Update(S.Areas);
        state.ResumeTiming();
    }
    S.UpdateMs = runs ? total / runs : 0;
    S.UpdateAreas = static_cast<int>(touched.size());
    state.counters["areas_changed"] = static_cast<double>(touched.size());
}

void BM_Unindexed(benchmark::State& state)
{
    Prepare();
    if (!S.Error.empty()) return state.SkipWithError(S.Error.c_str());
#ifndef KESTRO_HAVE_CORE
    state.SkipWithError("the program's core is not built");
#else
    const benchset::TSearchSetArea* largest = nullptr;
    for (const auto& a : S.Set.Areas)
        if (!largest || a.Msgs > largest->Msgs) largest = &a;
    std::vector<double> ms;
    int64_t hits = 0;
    for (auto _ : state) {
        ms.clear();
        hits = 0;
        for (const std::string& text : Queries()) {
            // The reader's find takes one text: the phrase or the first word, in the sender's
            // name for from: queries.
            kestro::TFindOptions find;
            find.Subject = false;
            if (text.rfind("from:\"", 0) == 0) {
                find.FromName = true;
                find.Text = text.substr(6, text.find('"', 6) - 6);
            } else {
                find.MessageText = true;
                find.Text = text[0] == '"' ? text.substr(1, text.size() - 2)
                                           : text.substr(0, text.find(' '));
            }
            const auto start = std::chrono::steady_clock::now();
            TMsgBase base;
            base.SetStyle(largest->Format->Style);
            base.SetPathName(largest->Path);
            base.SetOpenReadOnly(true);
            base.Open();
            base.Rewind();
            // Every hit of the area: the search goes on from each one found.
            for (;;) {
                kestro::TMsgSearch search(base, find, false, {});
                while (!search.Step(1000)) {
                }
                if (!search.Found()) break;
                ++hits;
            }
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    S.UnindexedMsgs = largest->Msgs;
    Percentiles(ms, S.UnindexedMedian, S.UnindexedSlowest);
    state.counters["median_ms"] = S.UnindexedMedian;
    state.counters["slowest_ms"] = S.UnindexedSlowest;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["area_msgs"] = largest->Msgs;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    CliPath = benchset::CliProgram(argv[0]);
    benchmark::RegisterBenchmark("Search/read", BM_Read)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Search/build", BM_Build)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Search/query/newest", BM_Query, search::soNewest)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Search/query/relevance", BM_Query, search::soRelevance)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Search/update", BM_Update)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Search/unindexed", BM_Unindexed)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double read = reporter.SecondsOf("Search/read");
    const double build = reporter.SecondsOf("Search/build");
    std::printf("\n%d messages in %d areas, seed %u\n", kMsgs, kAreas, kSeed);
    std::printf("%-34s %12s %12s %8s\n", "figure", "value", "floor", "ratio");
    const auto row = [](const char* what, double value, double floor, const char* unit) {
        if (value <= 0 || floor <= 0) return;
        std::printf("%-34s %10.2f %s %10.2f %s %7.2fx\n", what, value, unit, floor, unit,
                    value / floor);
    };
    if (read > 0 && build > 0) {
        std::printf("%-34s %10.2f s  %10.2f s  %7.2fx (at most 2x)\n", "build beside reading",
                    build, read, build / read);
    }
    row("peak resident while building", S.PeakMiB, 200, "MiB");
    row("index beside the texts", S.IndexMiB, S.TextMiB, "MiB");
    row("query median, newest first", S.Median[0], 20, "ms");
    row("query slowest, newest first", S.Slowest[0], 100, "ms");
    row("query median, by relevance", S.Median[1], 20, "ms");
    row("query slowest, by relevance", S.Slowest[1], 100, "ms");
    const std::string update = "update after " + std::to_string(S.UpdateAreas) + " new messages";
    row(update.c_str(), S.UpdateMs, 1000, "ms");
    if (S.UnindexedMsgs > 0) {
        std::printf(
            "unindexed search of one area of %d messages: median %.2f ms, slowest %.2f ms\n",
            S.UnindexedMsgs, S.UnindexedMedian, S.UnindexedSlowest);
    }
    if (!std::getenv("KESTRO_BENCH_DIR"))
        std::filesystem::remove_all(benchset::BenchRoot("kestro-search-bench"));
    return reporter.Failed ? 1 : 0;
}
