// Jobs that walk a whole area, beside the I/O floor of each (the bytes the job needs, read once
// in 1 MiB pieces): the reader's search through every message of a Squish and a JAM base for a
// text that no message holds (subject and body, as the find dialog asks), and the topic tree of
// a base whose messages reply to each other. Each job opens its base, as the reader has it
// open, and the time includes the open. At the end each job is printed beside its floor.
//
// The search bases are those of DumpBench (KESTRO_BENCH_MSGS messages, 2,000 by default; the
// figures in docs/PERFORMANCE.md are for 100,000); the topic bases have KESTRO_BENCH_TOPICS
// messages (1,000 by default; the figures are for 10,000), most of them replies to one of the
// fifty before them. LastRead opens a search base at its last read, as the reader does.
// KESTRO_BENCH_DIR keeps the bases for later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "BenchSet.h"
#include "FileIO.h"
#include "MsgBase.h"
#include "MsgSearch.h"
#include "TopicTree.h"

using namespace ftn;

namespace {

const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 2000);
const int kTopics = benchset::EnvInt("KESTRO_BENCH_TOPICS", 1000);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));

struct TJob {
    const benchset::TFormat* Format;
    std::vector<const char*> SearchFiles;  // what a search must read
    std::vector<const char*> TreeFiles;    // what the tree must read
    std::string SearchPath, TreePath;      // written on first use
    std::string Error;
};

std::string Root()
{
    return benchset::BenchRoot("kestro-walk-bench");
}

// Writes the topic base once: message i replies, three times in four, to one of the fifty before
// it, which lists it among its replies.
std::string MakeTopicBase(const benchset::TFormat& f)
{
    const std::string path =
        Root() + "/topics-" + f.Name + "-" + std::to_string(kTopics) + "-s" + std::to_string(kSeed);
    if (FileExists(path + ".done")) return path;
    std::mt19937 random(kSeed);
    TMsgBase base;
    base.SetStyle(f.Style);
    base.SetPathName(path);
    base.SetAreaStyle(asEcho);
    base.Open();
    for (int i = 1; i <= kTopics; ++i) {
        const int parent =
            i > 1 && random() % 4 != 0
                ? std::max(1, i - 1 - static_cast<int>(random() % std::min(50, i - 1)))
                : 0;
        TMailMsg* m = base.NewMsg();
        m->FromName = "Sender " + std::to_string(i % 97);
        m->ToName = "All";
        m->Subject = parent ? "Re: topic " + std::to_string(parent) : "Topic " + std::to_string(i);
        m->Lines = {"Text of message " + std::to_string(i), "", "--- bench"};
        if (parent) m->SetReplyTo(parent);
        base.WriteMsg();
        if (parent) {
            TMailMsg* p = base.GotoMsg(parent);
            p->AddReply(i);
            p->WriteHeader();
        }
    }
    base.Close();
    WriteFileAtomic(path + ".done", "");
    return path;
}

void Prepare(TJob& job)
{
    if (!job.SearchPath.empty() || !job.Error.empty()) return;
    try {
        const std::string dir = benchset::SetDir(Root(), *job.Format, 1, kMsgs, kSeed);
        benchset::MakeSet(dir, *job.Format, 1, kMsgs, kSeed);
        job.SearchPath = dir + "/area0";
        job.TreePath = MakeTopicBase(*job.Format);
    } catch (const std::exception& e) {
        job.Error = std::string("cannot write the bases: ") + e.what();
    }
}

std::vector<std::string> Files(const std::string& path, const std::vector<const char*>& exts)
{
    std::vector<std::string> files;
    for (const char* ext : exts) files.push_back(ResolveExt(path, ext));
    return files;
}

std::unique_ptr<TMsgBase> OpenAt1(const TJob& job, const std::string& path)
{
    auto base = std::make_unique<TMsgBase>();
    base->SetStyle(job.Format->Style);
    base->SetPathName(path);
    base->SetAreaStyle(asEcho);
    base->SetUserName(benchset::kUser);
    base->Open();
    base->GotoMsg(1);
    return base;
}

bool Ready(benchmark::State& state, TJob* job)
{
    Prepare(*job);
    if (job->Error.empty()) return true;
    state.SkipWithError(job->Error.c_str());
    return false;
}

void BM_SearchFloor(benchmark::State& state, TJob* job)
{
    if (!Ready(state, job)) return;
    const std::vector<std::string> files = Files(job->SearchPath, job->SearchFiles);
    int64_t bytes = 0;
    for (auto _ : state) bytes = benchset::ReadOnce(files);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// From message 1 to the end for a word no message holds, in the subject and the body.
void BM_Search(benchmark::State& state, TJob* job)
{
    if (!Ready(state, job)) return;
    kestro::TFindOptions options;
    options.Text = "Kestrel";
    options.Subject = true;
    options.MessageText = true;
    IoStats.Reset();
    for (auto _ : state) {
        auto base = OpenAt1(*job, job->SearchPath);
        kestro::TMsgSearch search(*base, options, false, {});
        while (!search.Step(1 << 20)) {
        }
        if (search.Found()) state.SkipWithError("the text was found");
    }
    state.counters["reads"] =
        static_cast<double>(IoStats.Reads) / static_cast<double>(state.iterations());
}

void BM_TopicsFloor(benchmark::State& state, TJob* job)
{
    if (!Ready(state, job)) return;
    const std::vector<std::string> files = Files(job->TreePath, job->TreeFiles);
    int64_t bytes = 0;
    for (auto _ : state) bytes = benchset::ReadOnce(files);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Topics(benchmark::State& state, TJob* job)
{
    if (!Ready(state, job)) return;
    size_t nodes = 0;
    IoStats.Reset();
    for (auto _ : state) {
        auto base = OpenAt1(*job, job->TreePath);
        nodes = kestro::BuildTopicTree(*base).size();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["reads"] =
        static_cast<double>(IoStats.Reads) / static_cast<double>(state.iterations());
}

// Opening an area at its last read, as the reader does: the open, the last read, and the
// message after it read whole (Squish and JAM; the search bases).
void BM_OpenAtLastRead(benchmark::State& state, TJob* job)
{
    if (!Ready(state, job)) return;
    size_t lines = 0;
    for (auto _ : state) {
        TMsgBase base;
        base.SetStyle(job->Format->Style);
        base.SetPathName(job->SearchPath);
        base.SetAreaStyle(asEcho);
        base.SetUserName(benchset::kUser);
        base.Open();
        const int at = std::min(base.GetLastRead() + 1, base.MsgCount());
        lines = base.GotoMsg(std::max(at, 1))->GetLines().size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}

}  // namespace

int main(int argc, char** argv)
{
    const auto& formats = benchset::Formats();
    // A Squish tree needs the frame and message headers, spread through the data file with the
    // texts between them: its floor reads the data file whole.
    std::vector<TJob> jobs = {
        {&formats[1], {".sqd", ".sqi"}, {".sqd", ".sqi"}, "", "", ""},
        {&formats[2], {".jhr", ".jdt", ".jdx"}, {".jhr", ".jdx"}, "", "", ""},
    };
    const auto add = [](const std::string& name, auto fn, TJob* job) {
        benchmark::RegisterBenchmark(name.c_str(), fn, job)->Unit(benchmark::kMillisecond);
    };
    for (TJob& job : jobs) {
        const std::string f = job.Format->Name;
        add("Search/" + f + "/floor", BM_SearchFloor, &job);
        add("Search/" + f + "/search", BM_Search, &job);
        add("Topics/" + f + "/floor", BM_TopicsFloor, &job);
        add("Topics/" + f + "/tree", BM_Topics, &job);
        benchmark::RegisterBenchmark(("LastRead/" + f + "/open").c_str(), BM_OpenAtLastRead, &job)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nsearch of %d messages, topic tree of %d, seed %u\n", kMsgs, kTopics, kSeed);
    std::printf("%-16s %12s %12s %8s\n", "job", "floor ms", "job ms", "ratio");
    for (const TJob& job : jobs) {
        for (const auto& [what, name] : {std::pair{"Search", "search"}, {"Topics", "tree"}}) {
            const std::string prefix = std::string(what) + "/" + job.Format->Name + "/";
            const double floor = reporter.SecondsOf(prefix + "floor");
            const double t = reporter.SecondsOf(prefix + name);
            if (floor == 0 || t == 0) continue;
            std::printf("%-16s %12.3f %12.3f %8.2f\n", (prefix + name).c_str(), floor * 1e3,
                        t * 1e3, t / floor);
        }
    }
    if (!std::getenv("KESTRO_BENCH_DIR")) std::filesystem::remove_all(Root());
    return reporter.Failed ? 1 : 0;
}
