// The message areas the benchmarks count, written through the library from a seed so that anyone
// can build the same set again: N areas of each base format with M messages each, last-read
// pointers somewhere in each area, and an AREAS.BBS naming them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "FileIO.h"
#include "MsgBase.h"

namespace benchset {

// The folder a benchmark writes its bases into, made once per run: $KESTRO_BENCH_DIR when set
// (kept for the next run), else a new temporary folder named after `prefix`.
inline std::string BenchRoot(const char* prefix)
{
    static const std::string root = [prefix] {
        if (const char* keep = std::getenv("KESTRO_BENCH_DIR")) {
            std::filesystem::create_directories(keep);
            return std::string(keep);
        }
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        const char* made = ::mkdtemp(tmpl.data());
        return std::string(made ? made : "");
    }();
    return root;
}

// The number an environment variable holds, or `fallback` when it is unset or empty.
inline int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

constexpr const char* kUser = "Bench User";

struct TFormat {
    const char* Name;
    ftn::TMsgBaseStyle Style;
    const char* Prefix;  // of the path in AREAS.BBS
};

inline const std::vector<TFormat>& Formats()
{
    static const std::vector<TFormat> formats = {
        {"msg", ftn::msOpus, ""}, {"squish", ftn::msSquish, "$"}, {"jam", ftn::msJAM, "!"}};
    return formats;
}

// Writes `areas` areas of `msgs` messages in the format into `dir` (created) and the AREAS.BBS
// that names them, unless that file is there already; returns its path. The messages, their
// lengths and the last-read pointers follow from `seed`. Raises the library's errors.
inline std::string MakeSet(const std::string& dir, const TFormat& format, int areas, int msgs,
                           unsigned seed)
{
    const std::string cfg = dir + "/areas.bbs";
    if (ftn::FileExists(cfg)) return cfg;
    std::filesystem::create_directories(dir);
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static const char* const kNames[] = {"Ivan Petrov", "Anna Smirnova", "Sysop", "All",
                                         "Oleg Sidorov"};
    static const char* const kWords[] = {"fido",   "node", "point", "echo",  "mail",
                                         "tosser", "base", "area",  "reply", "message"};
    std::string areasBbs;
    for (int a = 0; a < areas; ++a) {
        const std::string path = dir + "/area" + std::to_string(a);
        if (format.Style == ftn::msOpus) std::filesystem::create_directories(path);
        ftn::TMsgBase base;
        base.SetStyle(format.Style);
        base.SetPathName(path);
        base.SetUserName(kUser);
        base.SetAreaStyle(ftn::asEcho);
        base.Open();
        for (int m = 0; m < msgs; ++m) {
            ftn::TMailMsg* msg = base.NewMsg();
            msg->FromName = kNames[pick(0, 4)];
            msg->ToName = kNames[pick(0, 4)];
            msg->Subject = std::string(kWords[pick(0, 9)]) + " " + kWords[pick(0, 9)];
            std::vector<std::string> lines;
            const int count = pick(2, 30);
            for (int l = 0; l < count; ++l) {
                std::string line;
                const int words = pick(0, 12);
                for (int w = 0; w < words; ++w) line += std::string(kWords[pick(0, 9)]) + " ";
                lines.push_back(line);
            }
            lines.push_back("--- bench");
            msg->GetLines() = lines;
            base.WriteMsg();
        }
        const int lastRead = msgs > 0 ? pick(0, msgs) : 0;
        if (lastRead > 0) base.SetLastRead(lastRead);
        base.Close();
        areasBbs += format.Prefix + path + " " + format.Name + "." + std::to_string(a) + "\n";
    }
    ftn::WriteFileAtomic(cfg, areasBbs);
    return cfg;
}

// The folder of one format's set below `root`, named after its size and seed, so that the
// benchmarks that share KESTRO_BENCH_DIR share their sets.
inline std::string SetDir(const std::string& root, const TFormat& format, int areas, int msgs,
                          unsigned seed)
{
    return root + "/" + format.Name + "-" + std::to_string(areas) + "x" + std::to_string(msgs) +
           "-s" + std::to_string(seed);
}

// Writes the set of each of `formats` below `root` (see MakeSet) and one AREAS.BBS naming the
// areas of all of them, called after `name`; returns its path. Raises the library's errors.
inline std::string MakeCombinedSet(const std::string& root, const std::string& name,
                                   const std::vector<const TFormat*>& formats, int areas, int msgs,
                                   unsigned seed)
{
    std::string all;
    for (const TFormat* f : formats) {
        std::string text;
        ftn::ReadWholeFile(MakeSet(SetDir(root, *f, areas, msgs, seed), *f, areas, msgs, seed),
                           text);
        all += text;
    }
    const std::string cfg = root + "/" + name + "-" + std::to_string(areas) + "x" +
                            std::to_string(msgs) + "-s" + std::to_string(seed) + ".bbs";
    ftn::WriteFileAtomic(cfg, all);
    return cfg;
}

// The sets of all three formats.
inline std::vector<const TFormat*> AllFormats()
{
    std::vector<const TFormat*> all;
    for (const TFormat& f : Formats()) all.push_back(&f);
    return all;
}

// Reads the files once in 1 MiB pieces, the least any job that needs all of their bytes does;
// returns the bytes read. A file that cannot be opened is left out.
inline int64_t ReadOnce(const std::vector<std::string>& files)
{
    static std::vector<char> buf(1 << 20);
    int64_t total = 0;
    for (const std::string& name : files) {
        ftn::TFile file;
        if (!file.Open(name, ftn::TFile::fmRead)) continue;
        for (int64_t ofs = 0;;) {
            const size_t got = file.ReadAt(ofs, buf.data(), buf.size());
            if (got == 0) break;
            ofs += static_cast<int64_t>(got);
            total += static_cast<int64_t>(got);
        }
    }
    return total;
}

// Runs the program args[0] with the arguments after it, its output thrown away, and waits for
// it; returns its exit status, or -1 when it could not be started or did not exit.
// The kestro-cli the benchmarks run: $KESTRO_CLI, else the one of the build the benchmark
// program `argv0` belongs to.
inline std::string CliProgram(const char* argv0)
{
    if (const char* env = std::getenv("KESTRO_CLI")) return env;
    return ftn::ExtractFileDir(argv0) + "/../cli/kestro-cli";
}

inline int RunQuiet(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One area of a set: its base path and format.
struct TSetArea {
    std::string Path;
    ftn::TMsgBaseStyle Style;
};

// The areas named by an AREAS.BBS that MakeSet wrote, or by several joined: each line's first
// word is the path behind its format's prefix.
inline std::vector<TSetArea> AreasOfSet(std::string_view cfgText)
{
    std::vector<TSetArea> areas;
    while (!cfgText.empty()) {
        const size_t eol = std::min(cfgText.find('\n'), cfgText.size());
        std::string_view line = cfgText.substr(0, eol);
        cfgText.remove_prefix(std::min(eol + 1, cfgText.size()));
        line = line.substr(0, line.find(' '));
        if (line.empty()) continue;
        ftn::TMsgBaseStyle style = ftn::msOpus;
        if (line[0] == '$' || line[0] == '!') {
            style = line[0] == '$' ? ftn::msSquish : ftn::msJAM;
            line.remove_prefix(1);
        }
        areas.push_back({std::string(line), style});
    }
    return areas;
}

// Reads once only the bytes a count of the areas needs, each file opened by the name it is
// known to have: for *.MSG the folder's listing and the last-read file; for Squish the base
// header, the index and the last-read file; for JAM the base header, the index and the
// last-read file. Returns the names listed and the bytes read, added up.
inline int64_t ReadCountFloor(const std::vector<TSetArea>& areas)
{
    static std::vector<uint8_t> buf(1 << 16);
    int64_t total = 0;
    // Reads the first `want` bytes of the file, or all of it (SIZE_MAX), in as few reads as the
    // buffer allows.
    const auto readFile = [&](const std::string& file, size_t want) {
        ftn::TFile in;
        if (!in.Open(file, ftn::TFile::fmRead)) return;
        const size_t size = std::min(want, static_cast<size_t>(in.SizeAtOpen()));
        for (size_t offset = 0; offset < size;) {
            const size_t got = in.ReadAt(static_cast<int64_t>(offset), buf.data(),
                                         std::min(size - offset, buf.size()));
            if (got == 0) break;
            offset += got;
            total += static_cast<int64_t>(got);
        }
    };
    for (const TSetArea& area : areas) {
        switch (area.Style) {
            case ftn::msOpus:
                ftn::ForEachFile(area.Path, [&](std::string_view) { ++total; });
                readFile(area.Path + "/lastread", buf.size());
                break;
            case ftn::msSquish:
                readFile(area.Path + ".sqd", 256);
                readFile(area.Path + ".sqi", SIZE_MAX);
                readFile(area.Path + ".sql", SIZE_MAX);
                break;
            default:
                readFile(area.Path + ".jhr", 1024);
                readFile(area.Path + ".jdx", SIZE_MAX);
                readFile(area.Path + ".jlr", SIZE_MAX);
                break;
        }
    }
    return total;
}

}  // namespace benchset
