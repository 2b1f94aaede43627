// What counting the areas costs at every start: 1,000 areas of each base format, counted the way
// `kestro-cli areas --count` and the area window count them (read the tosser configuration, then
// for each area open the base, take the message count and the last-read number, close), beside a
// plain read of the bytes that counting needs (the configuration; for *.MSG the directory
// listing and the last-read file; for Squish and JAM the base header, the index and the
// last-read file). Counting should cost no more than twice the plain read.
//
// The counters give the file opens, reads and bytes read per iteration of each side. A third
// figure runs the kestro-cli command itself as a process, start-up included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AreaList.h"
#include "FileIO.h"
#include "MsgBase.h"

using namespace ftn;

namespace {

constexpr int kAreas = 1000;
constexpr int kMsgsPerArea = 10;
constexpr const char* kUser = "Bench User";

struct TFormat {
    const char* Name;
    TMsgBaseStyle Style;
    const char* Prefix;              // of the path in AREAS.BBS
    std::vector<const char*> Files;  // the files of a base that counting reads, by extension
};

const TFormat kFormats[] = {
    {"msg", msOpus, "", {}},
    {"squish", msSquish, "$", {".sqd", ".sqi", ".sql"}},
    {"jam", msJAM, "!", {".jhr", ".jdx", ".jlr"}},
};

std::string BenchRoot()
{
    // KESTRO_BENCH_DIR keeps the generated set there for later runs and for profiling.
    static const std::string root = [] {
        if (const char* keep = std::getenv("KESTRO_BENCH_DIR")) {
            std::filesystem::create_directories(keep);
            return std::string(keep);
        }
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-bench-XXXXXX").string();
        const char* made = ::mkdtemp(tmpl.data());
        return std::string(made ? made : "");
    }();
    return root;
}

// Builds the set of one format once: the bases written through TMsgBase, then AREAS.BBS.
// Returns "" with `error` set when the format cannot be written in this build.
std::string MakeSet(const TFormat& f, std::string& error)
{
    const std::string dir = BenchRoot() + "/" + f.Name;
    const std::string cfg = dir + "/areas.bbs";
    if (FileExists(cfg)) return cfg;
    std::filesystem::create_directories(dir);
    std::string areasBbs;
    try {
        for (int a = 0; a < kAreas; ++a) {
            const std::string path = dir + "/area" + std::to_string(a);
            if (f.Style == msOpus) std::filesystem::create_directories(path);
            TMsgBase base;
            base.SetStyle(f.Style);
            base.SetPathName(path);
            base.SetUserNo(0);
            base.SetUserName(kUser);
            base.SetAreaStyle(asEcho);
            base.Open();
            for (int m = 0; m < kMsgsPerArea; ++m) {
                TMailMsg* msg = base.NewMsg();
                msg->FromName = "Sender";
                msg->ToName = "All";
                msg->Subject = "Message " + std::to_string(m);
                msg->GetLines() = {"A line of text.", "", "--- bench"};
                base.WriteMsg();
            }
            base.SetLastRead(a % kMsgsPerArea);
            base.Close();
            areasBbs += f.Prefix + path + " AREA" + std::to_string(a) + ".ECHO\n";
        }
    } catch (const std::exception& e) {
        error = e.what();
        return "";
    }
    WriteFileAtomic(cfg, areasBbs);
    return cfg;
}

void ReportIo(benchmark::State& state)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["opens"] = static_cast<double>(IoStats.Opens) / n;
    state.counters["reads"] = static_cast<double>(IoStats.Reads) / n;
    state.counters["bytes"] = static_cast<double>(IoStats.BytesRead) / n;
}

// Counting as `kestro-cli areas --count` does it.
void BM_Count(benchmark::State& state, const TFormat* f)
{
    std::string error;
    const std::string cfg = MakeSet(*f, error);
    if (cfg.empty()) {
        state.SkipWithError(("cannot write " + std::string(f->Name) + " bases: " + error).c_str());
        return;
    }
    IoStats.Reset();
    for (auto _ : state) {
        TAreaList areas;
        areas.LoadConfig(cfg, ctAreasBbs);
        int64_t total = 0;
        for (int i = 0; i < areas.Count(); ++i) {
            TMsgBase base;
            base.SetUserName(kUser);
            const TAreaCount count = CountArea(*areas.GetArea(i), base);
            total += count.MsgCount - count.LastRead;
        }
        benchmark::DoNotOptimize(total);
    }
    ReportIo(state);
}

// Reads exactly what counting needs to know, and nothing else.
void BM_PlainRead(benchmark::State& state, const TFormat* f)
{
    std::string error;
    const std::string cfg = MakeSet(*f, error);
    if (cfg.empty()) {
        state.SkipWithError(("cannot write " + std::string(f->Name) + " bases: " + error).c_str());
        return;
    }
    std::vector<std::string> paths;
    for (int a = 0; a < kAreas; ++a)
        paths.push_back(BenchRoot() + "/" + f->Name + "/area" + std::to_string(a));
    IoStats.Reset();
    std::vector<uint8_t> buf(1 << 16);
    for (auto _ : state) {
        std::string data;
        ReadWholeFile(cfg, data);
        benchmark::DoNotOptimize(data.data());
        for (const std::string& path : paths) {
            std::vector<std::string> names;
            if (f->Style == msOpus) {
                ListDirectory(path, names);
                benchmark::DoNotOptimize(names.data());
            }
            const std::vector<std::string> files =
                f->Style == msOpus ? std::vector<std::string>{path + "/lastread"}
                                   : std::vector<std::string>{ResolveExt(path, f->Files[0]),
                                                              ResolveExt(path, f->Files[1]),
                                                              ResolveExt(path, f->Files[2])};
            for (const std::string& file : files) {
                TFile in;
                if (!in.Open(file, TFile::fmRead)) continue;
                // The base header is all of the first file that matters; the index and the
                // last-read file are read whole.
                const bool header = f->Style != msOpus && &file == &files[0];
                const size_t want = header ? (f->Style == msSquish ? 256 : 1024) : buf.size();
                int64_t offset = 0;
                size_t got;
                while ((got = in.ReadAt(offset, buf.data(), want)) > 0 && !header) offset += got;
                benchmark::DoNotOptimize(buf.data());
            }
        }
    }
    ReportIo(state);
}

// The command itself, as a process: kestro-cli areas --count, its output thrown away. The
// program is taken from KESTRO_CLI, else from the build tree beside this benchmark.
std::string CliPath;

void BM_CliCount(benchmark::State& state, const TFormat* f)
{
    std::string error;
    const std::string cfg = MakeSet(*f, error);
    if (cfg.empty()) {
        state.SkipWithError(("cannot write " + std::string(f->Name) + " bases: " + error).c_str());
        return;
    }
    if (CliPath.empty() || ::access(CliPath.c_str(), X_OK) != 0) {
        state.SkipWithError("kestro-cli not found; set KESTRO_CLI");
        return;
    }
    std::vector<std::string> args = {CliPath, "areas",   "--cfg-type",  "areasbbs", "--cfg",
                                     cfg,     "--count", "--user-name", kUser};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, CliPath.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start kestro-cli");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("kestro-cli failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* env = std::getenv("KESTRO_CLI"))
        CliPath = env;
    else
        CliPath = ExtractFileDir(argv[0]) + "/../cli/kestro-cli";
    for (const TFormat& f : kFormats) {
        benchmark::RegisterBenchmark((std::string("AreaCount/") + f.Name + "/plainRead").c_str(),
                                     BM_PlainRead, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("AreaCount/") + f.Name + "/areasCount").c_str(),
                                     BM_Count, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("AreaCount/") + f.Name + "/cliProcess").c_str(),
                                     BM_CliCount, &f)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!std::getenv("KESTRO_BENCH_DIR")) std::filesystem::remove_all(BenchRoot());
    return 0;
}
