// Squish bases at the size of a busy echo area: opening and counting a 100,000-message base,
// reading every header, reading every text, and appending 10,000 messages. Each benchmark
// reports the file reads (and bytes) it needed per message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileIO.h"
#include "MsgBase.h"
#include "SqMsg.h"

using namespace ftn;

namespace {

// Messages are numbered from 1 up to this count when the base is built, and half of it, 50,000,
// becomes the stored last-read position.
constexpr int kBaseMessages = 100000;
constexpr int kAppends = 10000;

// Fills the message that NewMsg hands out and stores it with WriteMsg, so the base must already be
// open. All content follows from i, which keeps the data the same from run to run: i = 14 gives
// "Sender 14", address 2:5020/114, recipient "All" and "Topic number 2".
void PostOne(TMsgBase& base, int i)
{
    TMailMsg* m = base.NewMsg();
    m->FromName = "Sender " + std::to_string(i % 97);
    m->FromAddr = TFidoAddr::CreateFromString("2:5020/" + std::to_string(100 + i % 50), nullptr);
    m->ToName = i % 10 == 0 ? "Sysop" : "All";
    // Integer division gives seven neighbouring messages one subject: 7 to 13 are all "Topic
    // number 1".
    m->Subject = "Topic number " + std::to_string(i / 7);
    m->Lines = {"Hello All,",
                "",
                "This is message " + std::to_string(i) + " of the benchmark base, with a few lines",
                "of text that look like the ones in an ordinary echo area.",
                "",
                " XY> A quoted line.",
                "",
                "Regards",
                "--- Kestro",
                " * Origin: Benchmark (2:5020/100)",
                "SEEN-BY: 5020/100 200 300"};
    base.WriteMsg();
}

// The 100,000-message base, built once per run in a temporary folder.
class TBenchBase {
public:
    // mkdtemp replaces the XXXXXX inside the buffer it is given, so the template has to be a
    // writable string.
    TBenchBase()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-bench-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        path_ = dir_ + "/area";
        TMsgBase base;
        base.SetStyle(msSquish);
        base.SetPathName(path_);
        base.SetPID("Kestro bench");
        base.Open();
        for (int i = 1; i <= kBaseMessages; ++i) PostOne(base, i);
        // Gives BM_OpenAndCount a stored position to ask for.
        base.SetLastRead(kBaseMessages / 2);
    }
    // The error_code overload reports a failed removal through ec, where the other one would throw
    // out of a destructor.
    ~TBenchBase()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Path() const { return path_; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_, path_;
};

// The static is built on the first call and shared by the benchmarks after that, so none of them
// may change it. Callers fetch it before their timed loop, which keeps the building out of the
// measured time.
const TBenchBase& Base()
{
    static TBenchBase base;
    return base;
}

// Divides the running IoStats totals by the message count, so the caller must reset IoStats before
// its loop and not again during it.
void Report(benchmark::State& state, uint64_t messages)
{
    const double n = static_cast<double>(messages);
    state.counters["reads/msg"] = static_cast<double>(IoStats.Reads) / n;
    state.counters["bytes/msg"] = static_cast<double>(IoStats.BytesRead) / n;
    state.counters["writes/msg"] = static_cast<double>(IoStats.Writes) / n;
    state.counters["written/msg"] = static_cast<double>(IoStats.BytesWritten) / n;
}

void BM_OpenAndCount(benchmark::State& state)
{
    const std::string& path = Base().Path();
    // Has to follow Base(), whose first call may write the whole base and would otherwise be
    // counted here.
    IoStats.Reset();
    uint64_t opens = 0;
    for (auto _ : state) {
        TMsgBase base;
        base.SetStyle(msSquish);
        base.SetPathName(path);
        base.Open();
        benchmark::DoNotOptimize(base.MsgCount());
        benchmark::DoNotOptimize(base.GetLastRead());
        ++opens;
    }
    // Per opening: reads and bytes for the count and the last-read position.
    state.counters["reads/open"] = static_cast<double>(IoStats.Reads) / static_cast<double>(opens);
    state.counters["bytes/open"] =
        static_cast<double>(IoStats.BytesRead) / static_cast<double>(opens);
}
BENCHMARK(BM_OpenAndCount)->Unit(benchmark::kMicrosecond);

// Each iteration opens the base afresh and walks it from Rewind to AtEnd, so the cost of opening
// is spread over the messages in the reported figures.
void ReadAll(benchmark::State& state, bool withText)
{
    const std::string& path = Base().Path();
    IoStats.Reset();
    uint64_t messages = 0;
    for (auto _ : state) {
        TMsgBase base;
        base.SetStyle(msSquish);
        base.SetPathName(path);
        base.Open();
        base.Rewind();
        while (!base.AtEnd()) {
            TMailMsg* m = base.NextMsg();
            benchmark::DoNotOptimize(m->Subject.size());
            // The only step that differs between the two reading benchmarks; the gap between their
            // results is what asking for the text costs.
            if (withText) benchmark::DoNotOptimize(m->GetLines().size());
            ++messages;
        }
    }
    Report(state, messages);
    state.SetItemsProcessed(static_cast<int64_t>(messages));
}

void BM_ReadEveryHeader(benchmark::State& state)
{
    ReadAll(state, false);
}
BENCHMARK(BM_ReadEveryHeader)->Unit(benchmark::kMillisecond);

void BM_ReadEveryText(benchmark::State& state)
{
    ReadAll(state, true);
}
BENCHMARK(BM_ReadEveryText)->Unit(benchmark::kMillisecond);

// Appends to a fresh copy each time, so every iteration starts from the same 100,000 messages and
// the shared base stays unchanged.
void BM_Append10000(benchmark::State& state)
{
    const std::string copy = Base().Dir() + "/copy";
    uint64_t messages = 0, reads = 0, bytes = 0, writes = 0, written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // From the second iteration on the copy already exists, and without overwrite_existing
        // copy_file would fail.
        for (const char* ext : {".sqd", ".sqi"})
            std::filesystem::copy_file(Base().Path() + ext, copy + ext,
                                       std::filesystem::copy_options::overwrite_existing);
        TMsgBase base;
        base.SetStyle(msSquish);
        base.SetPathName(copy);
        base.Open();
        IoStats.Reset();
        state.ResumeTiming();
        for (int i = 0; i < kAppends; ++i) PostOne(base, kBaseMessages + i);
        state.PauseTiming();
        // Only the appends count, not the copy and the opening.
        reads += IoStats.Reads;
        bytes += IoStats.BytesRead;
        writes += IoStats.Writes;
        written += IoStats.BytesWritten;
        messages += kAppends;
        state.ResumeTiming();
    }
    // Report would not do here: IoStats is reset in each iteration and holds only the last one,
    // while these sums cover them all.
    const double n = static_cast<double>(messages);
    state.counters["reads/msg"] = static_cast<double>(reads) / n;
    state.counters["bytes/msg"] = static_cast<double>(bytes) / n;
    state.counters["writes/msg"] = static_cast<double>(writes) / n;
    state.counters["written/msg"] = static_cast<double>(written) / n;
    state.SetItemsProcessed(static_cast<int64_t>(messages));
}
// The count is fixed because the library otherwise chooses it from measured time, which leaves out
// the paused copying. Three iterations make 30,000 appends.
BENCHMARK(BM_Append10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
