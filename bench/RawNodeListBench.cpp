// The compiled index of a raw nodelist of 200,000 entries (KESTRO_BENCH_NODES to change it):
//  - the compile (reading the list, parsing it, writing the index) beside reading the list once:
//    the file read whole and every entry line split into its fields, the least any reader of the
//    entries does (the ratio to the bare read of the bytes is printed too);
//  - a name search as the nodelist window runs one while the user types (each prefix of a few
//    sysop, system and place names, over those three fields), the median of single searches;
//  - the index's size beside the list's.
// The list is generated with a fixed seed: zones of regions of nets with hubs, names and places
// drawn from lists, phones, speeds and flags as real lists carry them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "BenchReport.h"
#include "FileIO.h"
#include "RawNodeList.h"

using namespace ftn;

namespace {

// Goes into the generator in MakeNodelist and is printed with the results. With the same seed and
// count, one build writes the same list on each run, so its timings can be compared.
constexpr unsigned kSeed = 52;

// atoi gives 0 for text that does not start with a number, so a variable that is unset,
// unreadable, zero or negative falls back to 200,000.
int NodeCount()
{
    const char* v = std::getenv("KESTRO_BENCH_NODES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 200000;
}

const char* const kFirst[] = {"Ivan",    "Sergey", "Alexander", "Dmitry",   "Andrey", "Alexey",
                              "Michael", "Peter",  "John",      "Thomas",   "Hans",   "Juergen",
                              "Olga",    "Elena",  "Natalia",   "Vladimir", "Igor",   "Oleg",
                              "Pavel",   "Yuri",   "Marco",     "Jan",      "Erik",   "Nikolay"};
const char* const kLast[] = {
    "Petrov",  "Ivanov",   "Smirnov", "Kuznetsov",  "Popov",     "Sokolov",  "Lebedev",  "Kozlov",
    "Novikov", "Morozov",  "Mueller", "Schmidt",    "Schneider", "Fischer",  "Weber",    "Smith",
    "Johnson", "Williams", "Brown",   "Jones",      "Volkov",    "Solovyov", "Vasiliev", "Zaitsev",
    "Pavlov",  "Semenov",  "Golubev", "Vinogradov", "Bogdanov",  "Vorobyov"};
const char* const kWords[] = {"Black",  "White",   "Red",    "Silent",  "Lost",  "Happy",
                              "Old",    "New",     "North",  "South",   "Cyber", "Digital",
                              "Dragon", "Phoenix", "Castle", "Harbour", "River", "Forest",
                              "Star",   "Moon",    "Tiger",  "Wolf",    "Eagle", "Shadow"};
const char* const kKinds[] = {"BBS", "Station", "Point", "Node", "Hole", "Line", "Gate", "Box"};
const char* const kCities[] = {
    "Moscow",  "Saint_Petersburg", "Novosibirsk", "Yekaterinburg", "Kazan",  "Samara",
    "Omsk",    "Chelyabinsk",      "Rostov",      "Ufa",           "Perm",   "Voronezh",
    "Berlin",  "Hamburg",          "Munich",      "Cologne",       "Vienna", "Zurich",
    "Prague",  "Warsaw",           "Kiev",        "Minsk",         "Riga",   "Tallinn",
    "Vilnius", "Helsinki",         "Stockholm",   "Oslo",          "London", "Amsterdam"};
const char* const kFlags[] = {"CM,XA,V34B,IBN",
                              "CM,IBN,INA:fido.example.org",
                              "XA,V32B,V42B",
                              "CM,MO,IBN:24554,ITN",
                              "XX,V34,U,ENC",
                              "CM,XA,IBN,IFC,ITN,INA:node.example.net",
                              "MO",
                              "XA,V90C,#02,U,PING"};
const char* const kSpeeds[] = {"300", "9600", "33600", "2400", "14400"};

// N is deduced from the array, so a list can grow without a count to keep in step. Each pick takes
// one draw: for the five speeds, a draw of 13 gives index 3, "2400".
template <size_t N>
const char* Pick(std::mt19937& rng, const char* const (&list)[N])
{
    return list[rng() % N];
}

// About one number in three is unpublished and costs one draw; the others cost five. The longest
// result, such as 80-999-999-9999, has 15 characters and fits the buffer.
std::string Phone(std::mt19937& rng)
{
    if (rng() % 3 == 0) return "-Unpublished-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u-%u-%03u-%04u", static_cast<unsigned>(1 + rng() % 80),
                  static_cast<unsigned>(100 + rng() % 900), static_cast<unsigned>(rng() % 1000),
                  static_cast<unsigned>(rng() % 10000));
    return buf;
}

// Builds one line of keyword, number, station, place, sysop, phone, speed and flags. The flags
// come last because they hold commas of their own. An empty keyword leaves the line starting with
// a comma, as in ",5,Black_Wolf_BBS,...".
std::string Entry(std::mt19937& rng, const char* keyword, int number)
{
    std::string s = keyword;
    s += ',' + std::to_string(number) + ',';
    s += std::string(Pick(rng, kWords)) + '_' + Pick(rng, kWords) + '_' + Pick(rng, kKinds) + ',';
    s += std::string(Pick(rng, kCities)) + ',';
    s += std::string(Pick(rng, kFirst)) + '_' + Pick(rng, kLast) + ',';
    s += Phone(rng) + ',' + Pick(rng, kSpeeds) + ',' + Pick(rng, kFlags) + "\r\n";
    return s;
}

// A nodelist of `count` entries: per zone regions, per region nets, per net hubs of 20 nodes.
std::string MakeNodelist(int count)
{
    std::mt19937 rng(kSeed);
    std::string text =
        ";A Generated Nodelist for Friday, December 18, 2026 -- Day number 352\r\n"
        ";\r\n";
    // Counts every entry line, zones, regions and hosts included, and each loop tests it, so the
    // list stops at exactly `count` entries. A full zone has 1 + 8 * (1 + 25 * 101) = 20,209
    // entries, so 200,000 end inside the tenth zone.
    int made = 0;
    for (int zone = 1; made < count; ++zone) {
        text += Entry(rng, "Zone", zone);
        ++made;
        for (int region = 10; region < 90 && made < count; region += 10) {
            text += Entry(rng, "Region", zone * 100 + region);
            ++made;
            for (int n = 0; n < 25 && made < count; ++n) {
                // Keeps net numbers distinct over the whole list: zone 1, region 10 gives 1100 to
                // 1124, region 20 starts at 1200 and zone 2 at 2100. More than 100 nets per region
                // would run into the next region's numbers.
                const int net = zone * 1000 + region * 10 + n;
                text += Entry(rng, "Host", net);
                ++made;
                for (int node = 1; node <= 100 && made < count; ++node, ++made) {
                    const int k = static_cast<int>(rng() % 20);
                    // Nodes 1, 21, 41, 61 and 81 are the hubs. Of the rest, about one in twenty
                    // each is Pvt, Hold or Down, and the others have an empty keyword.
                    const char* keyword = node % 20 == 1 ? "Hub"
                                          : k == 0       ? "Pvt"
                                          : k == 1       ? "Hold"
                                          : k == 2       ? "Down"
                                                         : "";
                    text += Entry(rng, keyword, node);
                }
            }
        }
    }
    // The DOS end-of-file character closes the list after its last line.
    return text + "\x1A";
}

// State the benchmarks leave for the summary in main: BM_Compile sets IndexSize and BM_NameSearch
// fills SearchMs. If a filter leaves one of them out, its value stays zero or empty and main skips
// that line.
struct TSet {
    std::string Dir, List, Index;
    int64_t ListSize = 0, IndexSize = 0;
    std::vector<double> SearchMs;
};

// The list is generated on the first call. The benchmarks call this ahead of their timing loops,
// so generation is not measured.
TSet& Set()
{
    static TSet set = [] {
        TSet s;
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-rawnl-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the template must be a writable string.
        s.Dir = ::mkdtemp(tmpl.data());
        s.List = s.Dir + "/NODELIST.352";
        s.Index = s.Dir + "/cache/nodelist.ndx";
        WriteFileAtomic(s.List, MakeNodelist(NodeCount()));
        s.ListSize = FileSizeOf(s.List);
        return s;
    }();
    return set;
}

void BM_ReadListOnce(benchmark::State& state)
{
    TSet& s = Set();
    for (auto _ : state) {
        const std::string text = TRawNodeIndex::ReadListText(s.List);
        size_t lines = 0;
        // The length passed is what remains after p. When the text ends in a newline, p reaches
        // the end, memchr gets length zero and returns null, and the loop stops.
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
             ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}

void BM_ReadEntriesOnce(benchmark::State& state)
{
    TSet& s = Set();
    for (auto _ : state) {
        const std::string text = TRawNodeIndex::ReadListText(s.List);
        std::string_view rest(text);
        size_t fields = 0;
        while (!rest.empty()) {
            const size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            // A last line without a newline is still handled: find gives npos, the line takes all
            // that is left, and the emptied rest ends the loop.
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (line.empty() || line[0] == ';') continue;
            std::string_view f[8];
            size_t n = 0;
            // Splits off at most eight fields. For flags "CM,XA,V34B" the eighth field is just
            // "CM" and the remainder is not looked at.
            for (size_t pos = 0; n < 8;) {
                const size_t comma = line.find(',', pos);
                // Without a further comma the length is npos, so the field runs to the end of the
                // line.
                f[n++] = line.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
                if (comma == std::string_view::npos) break;
                pos = comma + 1;
            }
            // Makes the compiler produce the field views, which nothing else uses; otherwise it
            // could drop part of the splitting being timed.
            benchmark::DoNotOptimize(f);
            fields += n;
        }
        benchmark::DoNotOptimize(fields);
    }
}

void BM_Compile(benchmark::State& state)
{
    TSet& s = Set();
    for (auto _ : state) {
        const int64_t n = TRawNodeIndex::Compile({s.List}, s.Index);
        benchmark::DoNotOptimize(n);
    }
    // Taken after the loop, so the size query adds nothing to the compile time.
    s.IndexSize = FileSizeOf(s.Index);
}

// Each prefix of the words as typed, one search each, every match collected as a window's model
// would; the time of each search is kept for the median.
void BM_NameSearch(benchmark::State& state)
{
    TSet& s = Set();
    // When a filter leaves the compile benchmark out, the index has to be built here, before
    // timing starts.
    if (!std::filesystem::exists(s.Index)) TRawNodeIndex::Compile({s.List}, s.Index);
    TRawNodeIndex index;
    if (!index.LoadFile(s.Index)) {
        state.SkipWithError("the index does not load");
        return;
    }
    const char* const words[] = {"petrov", "Smith", "dragon", "tallinn", "Sergey Vo", "harb"};
    std::vector<TRawNodeIndex::TEntryRef> found;
    size_t matches = 0;
    for (auto _ : state) {
        for (const char* w : words) {
            // Six words give 6 + 5 + 6 + 7 + 9 + 4 = 37 searches per iteration. The benchmark's
            // own time covers all 37, while SearchMs holds them singly.
            for (size_t n = 1; n <= std::strlen(w); ++n) {
                const auto start = std::chrono::steady_clock::now();
                // Clearing keeps the vector's capacity, so later searches seldom pay for growing
                // it.
                found.clear();
                index.Search(
                    std::string_view(w, n),
                    TRawNodeIndex::sfSysOp | TRawNodeIndex::sfStation | TRawNodeIndex::sfLocation,
                    [&](TRawNodeIndex::TEntryRef r) {
                        found.push_back(r);
                        return true;
                    });
                const auto end = std::chrono::steady_clock::now();
                // Stored after the end time is taken, so growth of SearchMs is not measured. The
                // library may call this function several times while it settles the iteration
                // count, and the times from all those calls add up here.
                s.SearchMs.push_back(
                    std::chrono::duration<double, std::milli>(end - start).count());
                matches += found.size();
            }
        }
    }
    benchmark::DoNotOptimize(matches);
}

}  // namespace

// Registers the benchmarks, runs them through a reporter that keeps their times, then prints the
// ratios. The names must match those given to SecondsOf below, and compile stands before
// name_search so that its index is there to search.
int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("RawNodeList/read_once", BM_ReadListOnce)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawNodeList/read_entries_once", BM_ReadEntriesOnce)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawNodeList/compile", BM_Compile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawNodeList/name_search", BM_NameSearch)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchset::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    TSet& s = Set();
    const double read = reporter.SecondsOf("RawNodeList/read_once");
    const double entries = reporter.SecondsOf("RawNodeList/read_entries_once");
    const double compile = reporter.SecondsOf("RawNodeList/compile");
    std::printf("\n%d entries, seed %u, list %.1f MB\n", NodeCount(), kSeed, s.ListSize / 1e6);
    // Both times must be above zero, which also keeps the ratio from dividing by zero.
    if (entries > 0 && compile > 0)
        std::printf("compile %.1f ms, reading the list's entries once %.1f ms: %.2fx\n",
                    compile * 1e3, entries * 1e3, compile / entries);
    if (read > 0 && compile > 0)
        std::printf("compile beside reading the list's bytes once (%.1f ms): %.2fx\n", read * 1e3,
                    compile / read);
    if (!s.SearchMs.empty()) {
        // Sorts a copy and takes the element at half the size: of 37 times the 19th, of 74 the
        // 38th, the upper of the two middle ones.
        std::vector<double> ms = s.SearchMs;
        std::sort(ms.begin(), ms.end());
        std::printf("name search as typed: median %.2f ms, slowest %.2f ms (%zu searches)\n",
                    ms[ms.size() / 2], ms.back(), ms.size());
    }
    // Stays zero when only the name search ran, even though that built an index itself.
    if (s.IndexSize > 0)
        std::printf("index %.1f MB, list %.1f MB: %.2fx\n", s.IndexSize / 1e6, s.ListSize / 1e6,
                    static_cast<double>(s.IndexSize) / static_cast<double>(s.ListSize));
    // TSet does not delete its folder, so this is done here, once nothing needs the list or the
    // index any more.
    std::filesystem::remove_all(s.Dir);
    return reporter.Failed ? 1 : 0;
}
