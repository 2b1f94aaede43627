// What the reader window reads and how long it draws: areas of 100,000 messages in each base
// format (65,535 for *.MSG, as many as its file numbers name), opened as the area window opens
// them and stepped through with Next, and a message of 10,000 lines shown beside filling the
// same view with the same text once.
//
// Opening an area must read the base's index and the user's last-read record, not the base;
// showing a message must read that message (header and text), whatever the area holds. The
// counters give the file opens, reads and bytes read per iteration; "floor" is the size of what
// opening cannot do without (the index and the last-read file) or of the shown message's stored
// text, and "ratio" is bytes / floor. The long message should show within a few times of
// BM_FillOnce.
//
// The program's windows run on Qt's offscreen platform; KESTRO_BENCH_DIR keeps the generated
// areas for later runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTextBrowser>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AreaList.h"
#include "BenchSet.h"
#include "FileIO.h"
#include "MsgBase.h"
#include "MsgMsg.h"
#include "Viewer.h"

using namespace ftn;

namespace {

constexpr int kBigArea = 100000;
constexpr int kLongMessageLines = 10000;

struct TFormat {
    const char* Name;
    TMsgBaseStyle Style;
    std::vector<const char*> IndexFiles;  // what opening reads whole, by extension
};

const TFormat kFormats[] = {
    {"msg", msOpus, {"lastread"}},
    {"squish", msSquish, {".sqi", ".sql"}},
    {"jam", msJAM, {".jdx", ".jlr"}},
};

std::string BenchRoot()
{
    return benchset::BenchRoot("kestro-viewer-bench");
}

// Writes `count` messages (each a reply to the one before it every tenth message) once and sets
// the last-read number to the middle of the area. A *.MSG folder holds at most the messages its
// file numbers can name (65,535): its big area is that large.
std::string MakeArea(const TFormat& f, const std::string& name, int count, int lines)
{
    if (f.Style == msOpus) count = std::min(count, TMsgMsg::kMaxFileNo);
    const std::string path = BenchRoot() + "/" + name + "-" + f.Name;
    const std::string done = path + ".done";
    if (FileExists(done)) return path;
    if (f.Style == msOpus) std::filesystem::create_directories(path);
    TMsgBase base;
    base.SetStyle(f.Style);
    base.SetPathName(path);
    base.SetAreaStyle(asEcho);
    base.SetUserName("Bench User");
    base.Open();
    for (int m = 0; m < count; ++m) {
        TMailMsg* msg = base.NewMsg();
        msg->FromName = "Sender " + std::to_string(m % 97);
        msg->ToName = "All";
        msg->Subject = "Message " + std::to_string(m + 1);
        TStringList& text = msg->GetLines();
        for (int l = 0; l < lines; ++l)
            text.push_back(l % 7 == 3
                               ? " SB> a quoted line of message text " + std::to_string(l)
                               : "A line of text with http://example.org/ " + std::to_string(l));
        text.push_back("--- bench");
        text.push_back(" * Origin: Bench (2:5020/77)");
        text.push_back("SEEN-BY: 5020/77");
        if (m % 10 == 1) msg->SetReplyTo(m);
        base.WriteMsg();
    }
    base.SetLastRead(count / 2);
    base.Close();
    WriteFileAtomic(done, "");
    return path;
}

// MakeArea, or "" when the area cannot be written (the benchmark then stops with the error).
std::string Prepared(benchmark::State& state, const TFormat& f, const std::string& name, int count,
                     int lines)
{
    try {
        return MakeArea(f, name, count, lines);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("cannot write the area: ") + e.what()).c_str());
        return "";
    }
}

int64_t IndexBytes(const TFormat& f, const std::string& path)
{
    int64_t bytes = 0;
    for (const char* file : f.IndexFiles) {
        const std::string name = f.Style == msOpus ? JoinPath(path, file) : ResolveExt(path, file);
        bytes += std::max<int64_t>(0, FileSizeOf(name));
    }
    return bytes;
}

void Report(benchmark::State& state, double floor)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["opens"] = static_cast<double>(IoStats.Opens) / n;
    state.counters["reads"] = static_cast<double>(IoStats.Reads) / n;
    state.counters["bytes"] = static_cast<double>(IoStats.BytesRead) / n;
    state.counters["floor"] = floor;
    state.counters["ratio"] = floor > 0 ? static_cast<double>(IoStats.BytesRead) / n / floor : 0;
}

TArea AreaOf(const TFormat& f, const std::string& path)
{
    return TArea("BENCH", "", path, f.Style, asEcho, "", nullptr);
}

// Opening the area: the reader opens the base and shows the message after the last-read one.
void BM_OpenArea(benchmark::State& state, kestro::TAppSession* session, const TFormat* f)
{
    const std::string path = Prepared(state, *f, "big", kBigArea, 3);
    if (path.empty()) return;
    TArea area = AreaOf(*f, path);
    IoStats.Reset();
    for (auto _ : state) {
        auto* viewer = new kestro::TFormViewer(*session, &area);
        viewer->show();
        benchmark::DoNotOptimize(viewer->MB.CurrentNo());
        state.PauseTiming();
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->close();
        delete viewer;
        state.ResumeTiming();
    }
    Report(state, static_cast<double>(IndexBytes(*f, path)));
}

// Stepping on with Next: each step reads the next message (and the reply links' headers).
void BM_NextMessage(benchmark::State& state, kestro::TAppSession* session, const TFormat* f)
{
    const std::string path = Prepared(state, *f, "big", kBigArea, 3);
    if (path.empty()) return;
    TArea area = AreaOf(*f, path);
    kestro::TFormViewer viewer(*session, &area);
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    viewer.show();
    viewer.MB.GotoMsg(1);
    int64_t textBytes = 0;
    IoStats.Reset();
    for (auto _ : state) {
        if (viewer.MB.AtEnd()) viewer.MB.GotoMsg(1);
        viewer.MessagesNextExecute();
        state.PauseTiming();
        for (const std::string& line : viewer.MB.Msg()->GetLines()) textBytes += line.size() + 1;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    Report(state, static_cast<double>(textBytes) / n);
    viewer.close();
}

// A message of 10,000 lines shown by DisplayMsg (colours, quotes, addresses marked).
void BM_DisplayLongMessage(benchmark::State& state, kestro::TAppSession* session, const TFormat* f)
{
    const std::string path = Prepared(state, *f, "long", 1, kLongMessageLines);
    if (path.empty()) return;
    TArea area = AreaOf(*f, path);
    kestro::TFormViewer viewer(*session, &area);
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        viewer.DisplayMsg(viewer.MB.GotoMsg(1));
        QCoreApplication::processEvents();
    }
    viewer.close();
}

// The floor: the same text put into the same view once, as one plain text.
void BM_FillOnce(benchmark::State& state, kestro::TAppSession* session, const TFormat* f)
{
    const std::string path = Prepared(state, *f, "long", 1, kLongMessageLines);
    if (path.empty()) return;
    TArea area = AreaOf(*f, path);
    kestro::TFormViewer viewer(*session, &area);
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    viewer.show();
    TStringList lines;
    viewer.MB.GotoMsg(1)->GetText(&lines, false);
    QString text;
    for (const std::string& line : lines) text += QString::fromStdString(line) + QLatin1Char('\n');
    auto* body = viewer.findChild<QTextBrowser*>(QStringLiteral("Viewer"));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        body->setPlainText(text);
        QCoreApplication::processEvents();
    }
    viewer.close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows' session, on a Kestro home of the bench's own.
    qputenv("KESTRO_HOME", QByteArray::fromStdString(BenchRoot() + "/home/"));
    kestro::TAppSession session;
    for (const TFormat& f : kFormats) {
        const std::string name = f.Name;
        benchmark::RegisterBenchmark(("BM_OpenArea/" + name).c_str(), BM_OpenArea, &session, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_NextMessage/" + name).c_str(), BM_NextMessage, &session,
                                     &f)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_DisplayLongMessage/jam", BM_DisplayLongMessage, &session,
                                 &kFormats[2])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FillOnce/jam", BM_FillOnce, &session, &kFormats[2])
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
