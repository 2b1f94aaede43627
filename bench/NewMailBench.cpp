// New mail as it arrives: a tosser stand-in writes one message into each of C of the N areas
// listed in the area window (KESTRO_BENCH_AREAS areas of each format, KESTRO_BENCH_CHANGED of
// them written, KESTRO_BENCH_MSGS messages each; 1,000, 100 and 10 for the figures, a small set
// by default), in a process of its own, as a tosser does.
//
// NewMail/current times from the tosser's last write to every written area's row showing its
// new count. Meanwhile a 1 ms timer on the window thread records the longest time between two of
// its ticks ("stall_ms"), how long the window could not answer. The library's I/O counters count
// what the program read, the tosser's own reads being in the other process: "areas_counted" must
// be C (the unchanged areas are not counted again), and "opens_per_area" and "reads_per_area"
// are what each written area cost: its count and the scan of its new message for mail to the
// user. Every run writes to other areas, so that each run's writes are new.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPersistentModelIndex>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AreaList.h"
#include "BenchSet.h"
#include "Common.h"
#include "FileIO.h"
#include "KestroCfg.h"
#include "MainUnit.h"
#include "MsgBase.h"
#include "MsgBoxes.h"
#include "ProgramHome.h"

using namespace kestro;

namespace {

const int kAreas = benchset::EnvInt("KESTRO_BENCH_AREAS", 20);
const int kChanged = benchset::EnvInt("KESTRO_BENCH_CHANGED", 6);
const int kMsgs = benchset::EnvInt("KESTRO_BENCH_MSGS", 5);
const unsigned kSeed = static_cast<unsigned>(benchset::EnvInt("KESTRO_BENCH_SEED", 1));
constexpr qint64 kTimeoutMs = 120000;

std::string BenchRoot()
{
    return benchset::BenchRoot("kestro-newmail-bench");
}

// The tosser stand-in: one message into each base the list file names ("style path" lines).
int RunTosser(const char* listFile)
{
    std::ifstream list(listFile);
    int style = 0;
    std::string path;
    try {
        while (list >> style && std::getline(list >> std::ws, path)) {
            ftn::TMsgBase base;
            base.SetStyle(static_cast<ftn::TMsgBaseStyle>(style));
            base.SetPathName(path);
            base.SetAreaStyle(ftn::asEcho);
            base.Open();
            ftn::TMailMsg* m = base.NewMsg();
            m->FromName = "Oleg Sidorov";
            m->ToName = "All";
            m->Subject = "tossed";
            m->GetLines() = {"A message the tosser brought.", "--- bench"};
            base.WriteMsg();
            base.Close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tosser: %s\n", e.what());
        return 1;
    }
    return 0;
}

struct TProgram {
    std::unique_ptr<TAppSession> Session;
    std::unique_ptr<TFormMain> Form;
    std::string Error;
    int Runs = 0;
    double WorstStallMs = 0;
    double CurrentMs = 0;  // median, from the last write to every row current
    int AreasCounted = 0;  // in the last run
    double OpensPerArea = 0, ReadsPerArea = 0;
    int Watches = 0;
};
TProgram Program;

// Runs the window's events until `done` holds; the longest gap between two ticks of a 1 ms
// timer meanwhile goes into `worstGapMs`. False when the time ran out.
template <class F>
bool RunUntil(F done, double& worstGapMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double last = 0;
    bool met = false;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        worstGapMs = std::max(worstGapMs, now - last);
        last = now;
        if (done()) {
            met = true;
            loop.quit();
        } else if (now > kTimeoutMs) {
            loop.quit();
        }
    });
    probe.start();
    loop.exec();
    return met;
}

void StartProgram()
{
    std::string cfg;
    try {
        cfg = benchset::MakeCombinedSet(BenchRoot(), "all", benchset::AllFormats(), kAreas, kMsgs,
                                        kSeed);
    } catch (const std::exception& e) {
        Program.Error = std::string("cannot write the bases: ") + e.what();
        return;
    }
    const std::string home = BenchRoot() + "/home";
    std::filesystem::remove_all(home);
    benchset::MakeProgramHome(home, cfg);
    qputenv("KESTRO_HOME", QByteArray::fromStdString(home + "/"));
    Program.Session = std::make_unique<TAppSession>();
    Program.Session->Hooks.Boxes.Enabled = true;
    Program.Session->Hooks.DialogsRequired = true;
    Program.Form = std::make_unique<TFormMain>(*Program.Session, QStringList());
    if (Program.Form->StartAborted) {
        Program.Error = "the program did not start";
        return;
    }
    Program.Form->show();
    Program.Form->TimerMainTimer();
    double gap = 0;
    TAppSession& s = *Program.Session;
    if (!RunUntil([&] { return !s.RescanBusy && s.RescanPending == 0; }, gap))
        Program.Error = "the first rescan did not end";
    Program.Watches = Program.Form->NewMail->Watch().WatchCount();
}

// The row of each area, by name; it follows its area when the rows are sorted.
QPersistentModelIndex RowOf(const std::string& name)
{
    TAreaListModel* model = Program.Form->AreaListModel;
    const int row = model->RowOf(QString::fromStdString(name));
    return row >= 0 ? QPersistentModelIndex(model->index(row, TFormMain::colMsgs))
                    : QPersistentModelIndex();
}

void BM_NewMail(benchmark::State& state, const char* self)
{
    if (!Program.Error.empty()) {
        state.SkipWithError(Program.Error.c_str());
        return;
    }
    TAppSession& s = *Program.Session;
    const ftn::TAreaList& areas = *s.Areas;
    std::vector<double> times;
    for (auto _ : state) {
        // The areas of this run, spread over the list, and the counts they are to show.
        std::vector<const ftn::TArea*> chosen;
        const int step = std::max(1, areas.Count() / kChanged);
        for (int i = 0; i < kChanged; ++i)
            chosen.push_back(areas.GetArea((i * step + Program.Runs) % areas.Count()));
        std::vector<std::pair<QPersistentModelIndex, QString>> expect;
        std::ostringstream list;
        for (const ftn::TArea* a : chosen) {
            const QPersistentModelIndex row = RowOf(a->Name);
            expect.push_back({row, QString::number(row.data().toInt() + 1)});
            list << static_cast<int>(a->Style) << ' ' << a->Path << '\n';
        }
        const std::string listFile = BenchRoot() + "/tosser-list";
        ftn::WriteFileAtomic(listFile, list.str());
        ++Program.Runs;

        const int countedBefore = s.RescanAreasCounted;
        ftn::IoStats.Reset();
        QProcess tosser;
        QElapsedTimer clock;
        double gap = 0;
        tosser.start(QString::fromLocal8Bit(self),
                     {QStringLiteral("--tosser"), QString::fromStdString(listFile)});
        double written = -1;
        QObject::connect(&tosser, &QProcess::finished, [&] { written = 0; });
        if (!RunUntil([&] { return written == 0; }, gap) || tosser.exitCode() != 0) {
            state.SkipWithError("the tosser stand-in failed");
            return;
        }
        clock.start();
        const bool current = RunUntil(
            [&] {
                return std::all_of(expect.begin(), expect.end(), [](const auto& e) {
                    return e.first.data().toString() == e.second;
                });
            },
            gap);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!current) {
            state.SkipWithError("the written areas' rows did not show their new counts");
            return;
        }
        // What is left of the run (the personal scan's last areas) ends before it is counted.
        RunUntil(
            [&] {
                return !s.RescanBusy && s.RescanPending == 0 &&
                       Program.Form->NewMail->Watch().Idle();
            },
            gap);
        state.SetIterationTime(ms / 1e3);
        times.push_back(ms);
        Program.WorstStallMs = std::max(Program.WorstStallMs, gap);
        Program.AreasCounted = s.RescanAreasCounted - countedBefore;
        Program.OpensPerArea = static_cast<double>(ftn::IoStats.Opens) / kChanged;
        Program.ReadsPerArea = static_cast<double>(ftn::IoStats.Reads) / kChanged;
    }
    std::sort(times.begin(), times.end());
    Program.CurrentMs = times.empty() ? 0 : times[times.size() / 2];
    state.counters["stall_ms"] = Program.WorstStallMs;
    state.counters["areas_counted"] = Program.AreasCounted;
    state.counters["opens_per_area"] = Program.OpensPerArea;
    state.counters["reads_per_area"] = Program.ReadsPerArea;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--tosser") return RunTosser(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitApplication();
    benchmark::Initialize(&argc, argv);
    StartProgram();
    benchmark::RegisterBenchmark("NewMail/current", BM_NewMail, argv[0])
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf(
        "\n%d areas (%d of each format, %d messages each), %d written per run, %d watches\n",
        kAreas * 3, kAreas, kMsgs, kChanged, Program.Watches);
    if (Program.Runs > 0)
        std::printf(
            "rows current %.1f ms after the tosser's last write (median); worst stall "
            "%.1f ms; %d areas counted in the last run; per written area %.1f opens, "
            "%.1f reads\n",
            Program.CurrentMs, Program.WorstStallMs, Program.AreasCounted, Program.OpensPerArea,
            Program.ReadsPerArea);
    // The times are figures to read, not conditions: only what was counted decides.
    const bool ok = Program.Error.empty() && Program.AreasCounted == kChanged;
    if (!Program.Error.empty()) std::fprintf(stderr, "NewMailBench: %s\n", Program.Error.c_str());
    if (Program.AreasCounted != kChanged)
        std::fprintf(stderr, "NewMailBench: %d areas counted, not %d\n", Program.AreasCounted,
                     kChanged);
    if (Program.Form) {
        Program.Form->close();
        Program.Form.reset();
    }
    Program.Session.reset();
    if (!std::getenv("KESTRO_BENCH_DIR")) std::filesystem::remove_all(BenchRoot());
    return ok ? 0 : 1;
}
