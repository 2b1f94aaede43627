// What the program's rescan costs beside the library's count of the same areas: N areas of each
// base format with M messages each (KESTRO_BENCH_AREAS, KESTRO_BENCH_MSGS; a small set by
// default), listed in the area window of a Kestro home made for the run.
//
// Rescan/program times the rescan thread from its start to the last row updated. Before each run
// the list is filled anew, so that every row's cells change as after a start. While the rows are
// handed over, a 1 ms timer on the window thread records the longest time between two of its
// ticks ("stall_ms", the worst of all runs): that is how long the window could not answer. Each
// run is paired with the library's count of the same areas just before it (ftn::CountArea, one
// area after the other, as `kestro-cli areas --count` does without reading the configuration),
// and "ratio" is the median of the pairs' ratios. "waits" and "blocked_ms" are how often the
// rescan thread waited for the window thread in a run and how long in all (medians of the runs):
// the counting goes on while the window thread takes the counts, so the waits are the three
// fixed steps (reading the rows, updating them after the last count, sorting).
//
// At the end the rescan is printed beside the library's count with the ratio, the worst stall,
// how long after the window was shown the first rescan began (the timer's first tick), and the
// memory each area adds to the program: the growth of the heap in use (mallinfo2) and of the
// resident size from the window listing one area of each format to the window listing all
// areas, both counted, divided by the areas added. KESTRO_BENCH_SORT sets the area list's sort
// order (for instance "U", by unread messages, which sorts the rows again after each rescan).
// The sets come from BenchSet.h (KESTRO_BENCH_SEED, kept in KESTRO_BENCH_DIR when it is set).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AreaList.h"
#include "BenchSet.h"
#include "Common.h"
#include "Editor.h"
#include "FileIO.h"
#include "KestroCfg.h"
#include "MainUnit.h"
#include "MsgBase.h"
#include "MsgBoxes.h"
#include "NodeList.h"
#include "ProgramHome.h"
#include "RescanThread.h"
#include "SearchHost.h"
#include "Viewer.h"

using namespace kestro;

namespace {

const int kAreas = benchset::EnvInt("KESTRO_BENCH_AREAS", 20);
const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 10);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));
// A rescan that has not ended by then is taken as hung.
constexpr qint64 kRescanTimeoutMs = 120000;

std::string BenchRoot()
{
    return benchset::BenchRoot("kestro-rescan-bench");
}

// The heap in use and the resident size of the process, in bytes.
struct TMemory {
    double Heap = 0;
    double Resident = 0;
};

TMemory MemoryNow()
{
    TMemory m;
    const struct mallinfo2 info = ::mallinfo2();
    m.Heap = static_cast<double>(info.uordblks + info.hblkhd);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (statm >> pages >> resident)
        m.Resident = static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    return m;
}

// Runs the window thread's events until the rescan has ended; returns the milliseconds from
// `clock`'s start to the end, or -1 when it did not end in time. `worstGapMs` gets the longest
// time between two ticks of a 1 ms timer meanwhile.
double WaitForRescanEnd(const kestro::TSession& session, const QElapsedTimer& clock,
                        double& worstGapMs)
{
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double last = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    double end = -1;
    worstGapMs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        worstGapMs = std::max(worstGapMs, now - last);
        last = now;
        if (!session.RescanBusy && session.RescanPending == 0) {
            end = now;
            loop.quit();
        } else if (now > kRescanTimeoutMs) {
            loop.quit();
        }
    });
    probe.start();
    loop.exec();
    return end;
}

// The program and what the run found out besides the benchmarks' times.
struct TProgram {
    std::unique_ptr<TAppSession> Session;  // outlives the window
    std::unique_ptr<TFormMain> Form;
    std::string SmallCfg, BigCfg;
    int SmallAreas = 0, BigAreas = 0;
    double FirstTickMs = -1;  // from showing the window to the first rescan's start
    TMemory Small, Big;       // after the first rescan of each list
    double WorstStallMs = 0;
    double RescanMs = 0, LibraryMs = 0, Ratio = 0;  // medians of the timed pairs
    // Per timed rescan, medians: the thread's waits for the window thread and their time.
    double HandOvers = 0, BlockedMs = 0;
    std::string Error;
};
TProgram Program;

// Checks that every row shows the count the library finds for its area.
bool RowsMatchLibrary(std::string& error)
{
    const TAreaListModel* rows = Program.Form->AreaListModel;
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex row = rows->index(i, 0);
        const ftn::TArea* area = TFormMain::AreaOf(row);
        ftn::TMsgBase base;
        base.SetUserName(benchset::kUser);
        const ftn::TAreaCount count = ftn::CountArea(*area, base);
        const QString msgs = row.siblingAtColumn(TFormMain::colMsgs).data().toString();
        const QString unread = row.siblingAtColumn(TFormMain::colNewLast).data().toString();
        if (msgs != QString::number(count.MsgCount) ||
            unread != QString::number(count.MsgCount - count.LastRead)) {
            error = "row " + area->Name + " shows " + msgs.toStdString() + "/" +
                    unread.toStdString() + ", the library counts " +
                    std::to_string(count.MsgCount) + "/" +
                    std::to_string(count.MsgCount - count.LastRead);
            return false;
        }
    }
    return true;
}

// Writes the sets, starts the program on the small list and waits for the first timer tick's
// rescan, then loads the whole list and counts it once.
void StartProgram()
{
    try {
        Program.SmallCfg = benchset::MakeCombinedSet(BenchRoot(), "rescan-small",
                                                     benchset::AllFormats(), 1, kMsgs, kSeed);
        Program.BigCfg = benchset::MakeCombinedSet(BenchRoot(), "all", benchset::AllFormats(),
                                                   kAreas, kMsgs, kSeed);
    } catch (const std::exception& e) {
        Program.Error = std::string("cannot write the bases: ") + e.what();
        return;
    }
    const std::string home = BenchRoot() + "/home";
    std::filesystem::remove_all(home);
    const char* sort = std::getenv("KESTRO_BENCH_SORT");
    benchset::MakeProgramHome(home, Program.SmallCfg, sort ? sort : "");
    qputenv("KESTRO_HOME", QByteArray::fromStdString(home + "/"));
    // A message box or a dialog would wait for a user who is not there.
    Program.Session = std::make_unique<TAppSession>();
    Program.Session->Hooks.Boxes.Enabled = true;
    Program.Session->Hooks.DialogsRequired = true;
    // Wired as the program wires it: the search catches up after each rescan.
    LinkReader(*Program.Session);
    LinkEditor(*Program.Session);
    LinkSearch(*Program.Session);
    Program.Form = std::make_unique<TFormMain>(*Program.Session, QStringList());
    TFormMain& form = *Program.Form;
    if (form.StartAborted) {
        Program.Error = "the program did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    form.show();
    // The first rescan starts at the timer's first tick.
    while (Program.Session->RescanPending == 0 && !Program.Session->RescanBusy &&
           clock.elapsed() < kRescanTimeoutMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    Program.FirstTickMs = static_cast<double>(clock.elapsed());
    double gap = 0;
    if (WaitForRescanEnd(*Program.Session, clock, gap) < 0) {
        Program.Error = "the first rescan did not end";
        return;
    }
    Program.SmallAreas = form.AreaListModel->rowCount();
    Program.Small = MemoryNow();

    Program.Session->Configuration->SetText(settings::CfgPath, Program.BigCfg);
    form.AreasChanged = true;
    form.ApplySettings();
    clock.restart();
    if (WaitForRescanEnd(*Program.Session, clock, gap) < 0) {
        Program.Error = "the rescan of the whole list did not end";
        return;
    }
    Program.BigAreas = form.AreaListModel->rowCount();
    Program.Big = MemoryNow();
    if (Program.BigAreas != kAreas * 3)
        Program.Error = "the window lists " + std::to_string(Program.BigAreas) + " areas, not " +
                        std::to_string(kAreas * 3);
    else
        RowsMatchLibrary(Program.Error);
}

// The library's count of the listed areas, one after the other; returns its milliseconds.
double LibraryCountMs()
{
    QElapsedTimer clock;
    clock.start();
    int64_t total = 0;
    const ftn::TAreaList& areas = *Program.Session->Areas;
    for (int i = 0; i < areas.Count(); ++i) {
        ftn::TMsgBase base;
        base.SetUserName(benchset::kUser);
        const ftn::TAreaCount count = ftn::CountArea(*areas.GetArea(i), base);
        total += count.MsgCount - count.LastRead;
    }
    benchmark::DoNotOptimize(total);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration counts the areas through the library first, then rescans them in the window,
// so that every rescan has its own figure beside it and a machine whose speed drifts changes
// both alike; the ratio is the median of the pairs' ratios.
void BM_Rescan(benchmark::State& state)
{
    if (!Program.Error.empty()) {
        state.SkipWithError(Program.Error.c_str());
        return;
    }
    TFormMain& form = *Program.Form;
    std::vector<double> library, rescan, ratios, handOvers, blocked;
    TSession& session = *Program.Session;
    for (auto _ : state) {
        library.push_back(LibraryCountMs());
        // The rows are made anew with empty counters, without a rescan of their own, and the
        // window settles before the clock starts.
        form.FirstRescan = true;
        form.FillAreaList();
        form.FirstRescan = false;
        QCoreApplication::processEvents();
        const int handOversBefore = session.RescanHandOvers;
        const int64_t blockedBefore = session.RescanBlockedNs;
        QElapsedTimer clock;
        clock.start();
        form.StartRescan();
        double gap = 0;
        const double ms = WaitForRescanEnd(*Program.Session, clock, gap);
        if (ms < 0) {
            state.SkipWithError("the rescan did not end");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        rescan.push_back(ms);
        ratios.push_back(ms / library.back());
        handOvers.push_back(session.RescanHandOvers - handOversBefore);
        blocked.push_back(static_cast<double>(session.RescanBlockedNs - blockedBefore) / 1e6);
        Program.WorstStallMs = std::max(Program.WorstStallMs, gap);
    }
    std::string error;
    if (!RowsMatchLibrary(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Program.RescanMs = Median(rescan);
    Program.LibraryMs = Median(library);
    Program.Ratio = Median(ratios);
    Program.HandOvers = Median(handOvers);
    Program.BlockedMs = Median(blocked);
    state.counters["library_ms"] = Program.LibraryMs;
    state.counters["ratio"] = Program.Ratio;
    state.counters["stall_ms"] = Program.WorstStallMs;
    state.counters["waits"] = Program.HandOvers;
    state.counters["blocked_ms"] = Program.BlockedMs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitApplication();
    benchmark::Initialize(&argc, argv);
    StartProgram();
    benchmark::RegisterBenchmark("Rescan/program", BM_Rescan)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d areas x %d messages per format, seed %u, sort order \"%s\"\n", kAreas, kMsgs,
                kSeed,
                Program.Session && Program.Session->Configuration
                    ? Program.Session->Configuration->Text(settings::SortType).c_str()
                    : "");
    if (Program.Ratio > 0)
        std::printf(
            "rescan %.1f ms, library count %.1f ms (medians), ratio %.2f (median of the "
            "pairs); worst stall %.1f ms\n",
            Program.RescanMs, Program.LibraryMs, Program.Ratio, Program.WorstStallMs);
    if (Program.Ratio > 0)
        std::printf(
            "the rescan thread waited for the window thread %.0f times, %.2f ms in all "
            "(medians per rescan)\n",
            Program.HandOvers, Program.BlockedMs);
    if (Program.FirstTickMs >= 0)
        std::printf("the first rescan began %.0f ms after the window was shown\n",
                    Program.FirstTickMs);
    const int added = Program.BigAreas - Program.SmallAreas;
    if (added > 0)
        std::printf(
            "memory per area beyond the program with %d areas: heap %.0f bytes, "
            "resident %.0f bytes (heap %.1f MiB with %d areas, %.1f MiB with %d; "
            "resident %.1f MiB, %.1f MiB)\n",
            Program.SmallAreas, (Program.Big.Heap - Program.Small.Heap) / added,
            (Program.Big.Resident - Program.Small.Resident) / added, Program.Small.Heap / 1048576.0,
            Program.SmallAreas, Program.Big.Heap / 1048576.0, Program.BigAreas,
            Program.Small.Resident / 1048576.0, Program.Big.Resident / 1048576.0);
    if (!Program.Error.empty()) std::fprintf(stderr, "RescanBench: %s\n", Program.Error.c_str());

    if (Program.Form) {
        Program.Form->close();
        Program.Form.reset();
    }
    Program.Session.reset();
    if (!std::getenv("KESTRO_BENCH_DIR")) std::filesystem::remove_all(BenchRoot());
    return Program.Ratio > 0 && Program.Error.empty() ? 0 : 1;
}
