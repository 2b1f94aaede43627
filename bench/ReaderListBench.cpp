// What the reader's companions read and how fast they run: the topic tree of a 10,000-message
// area in each base format, the search over 100,000 messages (subject and body, a text that is
// nowhere) beside reading the same files once, and opening the message list of a 100,000-message
// area.
//
// Counters per iteration: "reads" and "bytes" (file reads and bytes read through the library),
// "reads_per_msg" for the topic tree; for the search "floor" is the bytes of the base's files,
// read once in 1 MiB pieces by BM_ReadOnce, "bytes_ratio" the search's bytes over that, and
// "time_ratio" the search's time over BM_ReadOnce's time, measured once before the search runs;
// BM_ReadMessages reads every message once through the base (the least a search can do); for
// the message list "rows" is the number of rows produced (one header read each).
//
// KESTRO_BENCH_DIR keeps the generated areas for later runs. The list runs on Qt's offscreen
// platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSet.h"
#include "FileIO.h"
#include "MsgBase.h"
#include "MsgSearch.h"
#include "MsgsList.h"
#include "TopicTree.h"

using namespace ftn;

namespace {

constexpr int kTreeArea = 10000;
constexpr int kSearchArea = 100000;

struct TFormat {
    const char* Name;
    TMsgBaseStyle Style;
    std::vector<const char*> Files;  // every file of the base, by extension
};

const TFormat kFormats[] = {
    {"msg", msOpus, {}},
    {"squish", msSquish, {".sqd", ".sqi"}},
    {"jam", msJAM, {".jhr", ".jdt", ".jdx"}},
};

std::string BenchRoot()
{
    return benchset::BenchRoot("kestro-list-bench");
}

// Writes `count` messages once, in threads of ten: the first of each ten replies to nothing,
// each of the others to the one before it, and the answered message lists its reply.
std::string MakeArea(const TFormat& f, const std::string& name, int count)
{
    const std::string path = BenchRoot() + "/" + name + "-" + f.Name;
    const std::string done = path + ".done";
    if (FileExists(done)) return path;
    if (f.Style == msOpus) std::filesystem::create_directories(path);
    TMsgBase base;
    base.SetStyle(f.Style);
    base.SetPathName(path);
    base.SetAreaStyle(asEcho);
    base.Open();
    for (int m = 1; m <= count; ++m) {
        TMailMsg* msg = base.NewMsg();
        msg->FromName = "Sender " + std::to_string(m % 97);
        msg->ToName = "All";
        msg->Subject = "Message " + std::to_string(m);
        TStringList& text = msg->GetLines();
        text.push_back("\x01MSGID: 2:5020/77 " + std::to_string(10000000 + m));
        for (int l = 0; l < 4; ++l)
            text.push_back("A line of message text number " + std::to_string(l) +
                           " with some words in it");
        text.push_back("--- bench");
        text.push_back(" * Origin: Bench (2:5020/77)");
        text.push_back("SEEN-BY: 5020/77");
        if (m % 10 != 1) msg->SetReplyTo(m - 1);
        base.WriteMsg();
        if (m % 10 != 1) {
            TMailMsg* parent = base.GotoMsg(m - 1);
            parent->GetLines();
            parent->AddReply(m);
            parent->WriteHeader();
        }
    }
    base.Close();
    WriteFileAtomic(done, "");
    return path;
}

std::vector<std::string> BaseFiles(const TFormat& f, const std::string& path)
{
    std::vector<std::string> files;
    if (f.Style == msOpus) {
        std::vector<std::string> names;
        ListDirectory(path, names);
        for (const std::string& n : names) files.push_back(JoinPath(path, n));
    } else {
        for (const char* ext : f.Files) files.push_back(ResolveExt(path, ext));
    }
    return files;
}

void OpenBase(TMsgBase& base, const TFormat& f, const std::string& path)
{
    base.SetStyle(f.Style);
    base.SetPathName(path);
    base.SetAreaStyle(asEcho);
    base.Open();
}

void PerIteration(benchmark::State& state)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["reads"] = static_cast<double>(IoStats.Reads) / n;
    state.counters["bytes"] = static_cast<double>(IoStats.BytesRead) / n;
}

void BM_TopicTree(benchmark::State& state, const TFormat* f)
{
    const std::string path = MakeArea(*f, "tree", kTreeArea);
    TMsgBase base;
    OpenBase(base, *f, path);
    base.GotoMsg(kTreeArea / 2);
    size_t nodes = 0;
    IoStats.Reset();
    for (auto _ : state) nodes = kestro::BuildTopicTree(base).size();
    PerIteration(state);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["reads_per_msg"] =
        static_cast<double>(IoStats.Reads) / static_cast<double>(state.iterations()) / kTreeArea;
}

// The time of reading the files once, the best of three.
double ReadOnceSeconds(const std::vector<std::string>& files)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(benchset::ReadOnce(files));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void BM_ReadOnce(benchmark::State& state, const TFormat* f)
{
    const std::vector<std::string> files = BaseFiles(*f, MakeArea(*f, "search", kSearchArea));
    IoStats.Reset();
    int64_t bytes = 0;
    for (auto _ : state) bytes = benchset::ReadOnce(files);
    PerIteration(state);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Reads every message once through the base, header and text; returns the lines read.
size_t ReadMessages(TMsgBase& base)
{
    size_t lines = 0;
    base.Rewind();
    while (!base.AtEnd()) lines += base.NextMsg()->GetLines().size();
    return lines;
}

// Every message read once through the base, as the search must read them.
void BM_ReadMessages(benchmark::State& state, const TFormat* f)
{
    TMsgBase base;
    OpenBase(base, *f, MakeArea(*f, "search", kSearchArea));
    IoStats.Reset();
    for (auto _ : state) benchmark::DoNotOptimize(ReadMessages(base));
    PerIteration(state);
}

void BM_Search(benchmark::State& state, const TFormat* f)
{
    const std::string path = MakeArea(*f, "search", kSearchArea);
    const std::vector<std::string> files = BaseFiles(*f, path);
    const double floorSeconds = ReadOnceSeconds(files);
    const double floorBytes = static_cast<double>(benchset::ReadOnce(files));
    TMsgBase base;
    OpenBase(base, *f, path);
    double readSeconds = 1e9;
    for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadMessages(base));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        readSeconds = std::min(readSeconds, took.count());
    }
    kestro::TFindOptions options;
    options.Text = "no such words";
    options.Subject = true;
    options.MessageText = true;
    double seconds = 0;
    IoStats.Reset();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        base.GotoMsg(1);
        kestro::TMsgSearch search(base, options, false, {});
        while (!search.Step(1024)) {
        }
        if (search.Found()) state.SkipWithError("the text was found");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
    }
    PerIteration(state);
    const double n = static_cast<double>(state.iterations());
    state.counters["floor"] = floorBytes;
    state.counters["bytes_ratio"] = static_cast<double>(IoStats.BytesRead) / n / floorBytes;
    state.counters["time_ratio"] = seconds / n / floorSeconds;
    state.counters["read_ratio"] = seconds / n / readSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(IoStats.BytesRead)));
}

void BM_ListOpen(benchmark::State& state, const TFormat* f)
{
    const std::string path = MakeArea(*f, "search", kSearchArea);
    TMsgBase base;
    OpenBase(base, *f, path);
    kestro::TMsgsListModel model;
    model.SetBase(&base, {});
    int rows = 0;
    IoStats.Reset();
    for (auto _ : state) {
        model.Refill();
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.resize(700, 300);
        view.setModel(&model);
        view.show();
        view.scrollTo(model.index(kSearchArea / 2, 0), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        rows = model.RowsProduced();
    }
    PerIteration(state);
    state.counters["rows"] = rows;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const TFormat& f : kFormats) {
        const std::string name = f.Name;
        benchmark::RegisterBenchmark(("BM_TopicTree/" + name).c_str(), BM_TopicTree, &f)
            ->Unit(benchmark::kMillisecond);
        if (f.Style == msOpus) continue;  // 100,000 files of a *.MSG area take long to write
        benchmark::RegisterBenchmark(("BM_ReadOnce/" + name).c_str(), BM_ReadOnce, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ReadMessages/" + name).c_str(), BM_ReadMessages, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Search/" + name).c_str(), BM_Search, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ListOpen/" + name).c_str(), BM_ListOpen, &f)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
