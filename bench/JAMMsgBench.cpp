// JAM base throughput: opening and counting a large base (its count and last read, as the area
// window's rescan takes them) beside the I/O floor of that job, reading every header, reading
// every text, and appending. The counters give the file reads and the bytes read per message;
// at the end the count is printed beside its floor with the ratio. The 100,000-message base is
// written when the benchmark starts and removed at its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "BenchReport.h"
#include "ByteCursor.h"
#include "CRC32.h"
#include "FileIO.h"
#include "JAMMsg.h"

using namespace ftn;

namespace {

constexpr int kMessages = 100000;
constexpr int kDeletedEvery = 50;  // every 50th message is deleted: 2,000 of them
constexpr int kAppends = 10000;

std::string TempDir()
{
    static const std::string dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-jambench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(TempDir()); });
        return tmpl;
    }();
    return dir;
}

TStringList BodyOf(int i)
{
    return {
        "\x01"
        "CHRS: CP866 2",
        "Hello All,",
        "",
        "this is message number " + std::to_string(i) + " of the benchmark base.",
        "It has a few lines of ordinary text, as an echomail has.",
        "",
        "--- Kestro",
        " * Origin: Benchmark station (2:5020/1)",
        "SEEN-BY: 5020/1 2 3 100",
        "\x01PATH: 5020/1"};
}

void AppendMessages(TMsgBase& base, int count)
{
    for (int i = 1; i <= count; ++i) {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Sender " + std::to_string(i % 97);
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1", nullptr);
        m->ToName = i % 3 ? "All" : "Sysop";
        m->Subject = "Subject of message " + std::to_string(i);
        m->Lines = BodyOf(i);
        base.WriteMsg();
    }
}

// The 100,000-message base, built once; every kDeletedEvery-th message is then deleted in the
// index, as a tosser's purge leaves it.
const std::string& LargeBase()
{
    static const std::string path = [] {
        const std::string p = TempDir() + "/large";
        {
            TMsgBase base;
            base.SetStyle(msJAM);
            base.SetPathName(p);
            base.SetAreaStyle(asEcho);
            base.Open();
            AppendMessages(base, kMessages);
        }
        TFile jdx, jhr;
        jdx.OpenOrThrow(p + ".jdx", TFile::fmReadWrite);
        jhr.OpenOrThrow(p + ".jhr", TFile::fmReadWrite);
        const uint8_t gone[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        int deleted = 0;
        for (int k = kDeletedEvery - 1; k < kMessages; k += kDeletedEvery, ++deleted)
            jdx.WriteAt(static_cast<int64_t>(k) * 8, gone, sizeof gone);
        uint8_t active[4];
        PutU32(active, static_cast<uint32_t>(kMessages - deleted));
        jhr.WriteAt(12, active, sizeof active);
        // The reader's last-read record, behind the records of two other users.
        TFile jlr;
        jlr.OpenOrThrow(p + ".jlr", TFile::fmCreate);
        uint8_t records[3 * TJAMMsg::kLastReadRecSize] = {};
        uint8_t* own = records + 2 * TJAMMsg::kLastReadRecSize;
        PutU32(records, 1);
        PutU32(records + TJAMMsg::kLastReadRecSize, 2);
        PutU32(own, JamCrc32("sysop"));
        PutU32(own + 4, JamCrc32("sysop"));
        PutU32(own + 8, kMessages - 1000);
        PutU32(own + 12, kMessages - 1000);
        jlr.WriteAt(0, records, sizeof records);
        return p;
    }();
    return path;
}

std::unique_ptr<TMsgBase> OpenLarge(bool forReading = false)
{
    auto base = std::make_unique<TMsgBase>();
    base->SetStyle(msJAM);
    base->SetPathName(LargeBase());
    base->SetUserName("Sysop");
    base->SetOpenReadOnly(forReading);
    base->Open();
    return base;
}

void ReportIo(benchmark::State& state, int64_t messagesPerIteration)
{
    const double messages =
        static_cast<double>(state.iterations()) * static_cast<double>(messagesPerIteration);
    state.counters["reads/msg"] = static_cast<double>(IoStats.Reads.load()) / messages;
    state.counters["bytes/msg"] = static_cast<double>(IoStats.BytesRead.load()) / messages;
    state.counters["writes/msg"] = static_cast<double>(IoStats.Writes.load()) / messages;
    state.counters["msgs/s"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
}

// Opened as a count opens it: for reading, its count and last read taken, closed.
void BM_OpenAndCount(benchmark::State& state)
{
    LargeBase();
    int count = 0;
    IoStats.Reset();
    for (auto _ : state) {
        auto base = OpenLarge(true);
        count = base->MsgCount();
        benchmark::DoNotOptimize(base->GetLastRead());
    }
    ReportIo(state, count);
    state.counters["count"] = count;
}
BENCHMARK(BM_OpenAndCount)->Unit(benchmark::kMillisecond);

// The bytes that job must read, read once: the base header, the index and the last-read file,
// each opened by its known name and read in 64 KiB pieces.
void BM_OpenAndCountFloor(benchmark::State& state)
{
    const std::string path = LargeBase();
    std::vector<uint8_t> buf(1 << 16);
    const auto readFile = [&](const std::string& file, size_t want) {
        TFile in;
        if (!in.Open(file, TFile::fmRead)) return;
        const size_t size = std::min(want, static_cast<size_t>(in.SizeAtOpen()));
        for (size_t offset = 0; offset < size;) {
            const size_t got = in.ReadAt(static_cast<int64_t>(offset), buf.data(),
                                         std::min(size - offset, buf.size()));
            if (got == 0) break;
            offset += got;
        }
        benchmark::DoNotOptimize(buf.data());
    };
    for (auto _ : state) {
        readFile(path + ".jhr", TJAMMsg::kBaseHeaderSize);
        readFile(path + ".jdx", SIZE_MAX);
        readFile(path + ".jlr", SIZE_MAX);
    }
}
BENCHMARK(BM_OpenAndCountFloor)->Unit(benchmark::kMillisecond);

void BM_ReadEveryHeader(benchmark::State& state)
{
    auto base = OpenLarge();
    const int count = base->MsgCount();
    IoStats.Reset();
    for (auto _ : state) {
        base->Rewind();
        while (!base->AtEnd()) benchmark::DoNotOptimize(base->NextMsg()->Subject.size());
    }
    ReportIo(state, count);
}
BENCHMARK(BM_ReadEveryHeader)->Unit(benchmark::kMillisecond);

void BM_ReadEveryText(benchmark::State& state)
{
    auto base = OpenLarge();
    const int count = base->MsgCount();
    IoStats.Reset();
    for (auto _ : state) {
        base->Rewind();
        while (!base->AtEnd()) benchmark::DoNotOptimize(base->NextMsg()->GetLines().size());
    }
    ReportIo(state, count);
}
BENCHMARK(BM_ReadEveryText)->Unit(benchmark::kMillisecond);

void BM_Append(benchmark::State& state)
{
    int round = 0;
    IoStats.Reset();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string p = TempDir() + "/append" + std::to_string(++round);
        auto base = std::make_unique<TMsgBase>();
        base->SetStyle(msJAM);
        base->SetPathName(p);
        base->SetAreaStyle(asEcho);
        base->Open();
        state.ResumeTiming();
        AppendMessages(*base, kAppends);
        state.PauseTiming();
        base.reset();
        for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) std::filesystem::remove(p + ext);
        state.ResumeTiming();
    }
    ReportIo(state, kAppends);
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double floor = reporter.SecondsOf("BM_OpenAndCountFloor");
    const double count = reporter.SecondsOf("BM_OpenAndCount");
    if (floor > 0 && count > 0)
        std::printf(
            "\nopen, count and last read of %d messages: floor %.3f ms, count %.3f ms, "
            "ratio %.2f\n",
            kMessages, floor * 1e3, count * 1e3, count / floor);
    return reporter.Failed ? 1 : 0;
}
