// Lookups in nodelist indexes of 200,000 nodes in each of the three formats, with the file reads
// and bytes read per lookup. T-Mail and SF-Mail should need about log2(200,000) = 18 record reads
// and one line read; Argus, once a block's node table is loaded, one data record read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "../tests/ftnlib/NodeListImages.h"
#include "FileIO.h"
#include "NodeList.h"

using namespace ftn;
using namespace nlimage;

namespace {

constexpr int kNets = 2000;
constexpr int kNodesPerNet = 100;  // 200,000 nodes
constexpr int kFiles = 4;

void Write(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The three indexes over the same nodes, built once in a temporary folder.
class TBenchSet {
public:
    TBenchSet()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-bench-XXXXXX").string();
        Dir = ::mkdtemp(tmpl.data());
        TNodelistText texts[kFiles];
        std::vector<TTMailRec> tmail;
        std::vector<TSFMailRec> sfmail;
        std::vector<TArgusBlock> argus;
        for (int n = 0; n < kNets; ++n) {
            const int16_t zone = static_cast<int16_t>(1 + n / 500);
            const int16_t net = static_cast<int16_t>(100 + n);
            argus.push_back({zone, net, {}});
            for (int k = 1; k <= kNodesPerNet; ++k) {
                const int16_t node = static_cast<int16_t>(k);
                const int file = (n * kNodesPerNet + k) % kFiles;
                const std::string station =
                    "Station_" + std::to_string(net) + "_" + std::to_string(k);
                const uint32_t at =
                    texts[file].Add("," + std::to_string(k) + "," + station +
                                    ",Some_City,John_Doe,7-095-123-45-67,33600,CM,XA,V34B");
                tmail.push_back(
                    {{zone, net, node, 0}, TMailLocator(static_cast<uint8_t>(file), at)});
                sfmail.push_back({{zone, net, node, 0}, static_cast<uint8_t>(file + 1), at});
                argus.back().Nodes.push_back({node, 0, station, "John Doe", 33600,
                                              "7-095-123-45-67", "CM,XA,V34B", "Some City"});
                Addrs.push_back(TFidoAddr::CreateFromNumbers(zone, net, node, 0, nullptr));
            }
        }
        std::vector<std::string> names;
        for (int f = 0; f < kFiles; ++f) {
            names.push_back("nodelist." + std::to_string(100 + f));
            Write(Dir + "/" + names.back(), texts[f].Text);
        }
        Write(Dir + "/ndxlist.t-m", BuildTMail(names, tmail));
        Write(Dir + "/adndl.idx", BuildSFMail(names, sfmail));
        Write(Dir + "/nodelist.bin", BuildArgus(argus).Bytes);
        std::shuffle(Addrs.begin(), Addrs.end(), std::mt19937(42));
    }
    ~TBenchSet()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    std::string Dir;
    std::vector<TFidoAddr> Addrs;
};

const TBenchSet& Set()
{
    static TBenchSet set;
    return set;
}

void ReportIo(benchmark::State& state, int64_t lookups)
{
    state.counters["reads/lookup"] = benchmark::Counter(static_cast<double>(IoStats.Reads.load()) /
                                                        static_cast<double>(lookups));
    state.counters["bytes/lookup"] = benchmark::Counter(
        static_cast<double>(IoStats.BytesRead.load()) / static_cast<double>(lookups));
    state.counters["opens/lookup"] = benchmark::Counter(static_cast<double>(IoStats.Opens.load()) /
                                                        static_cast<double>(lookups));
}

// Lookups of nodes in random order on an open list.
void BM_Lookup(benchmark::State& state, TNodelistIndexType type)
{
    const TBenchSet& set = Set();
    TNodeList list;
    list.SetIndexType(type);
    list.SetNodelistPath(set.Dir);
    list.Open();
    TNodeData data;
    // Argus loads a block's node table on its first lookup; this measures the lookups after that.
    if (type == nliArgus)
        for (const TFidoAddr& a : set.Addrs) list.Lookup(a, data);
    IoStats.Reset();
    size_t i = 0;
    int64_t lookups = 0;
    for (auto _ : state) {
        const bool found = list.Lookup(set.Addrs[i], data);
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("node not found");
        i = (i + 1) % set.Addrs.size();
        ++lookups;
    }
    ReportIo(state, lookups);
}
BENCHMARK_CAPTURE(BM_Lookup, TMail, nliTMail);
BENCHMARK_CAPTURE(BM_Lookup, SFMail, nliSFMail);
BENCHMARK_CAPTURE(BM_Lookup, Argus, nliArgus);

// The first lookup after opening an Argus list: the block's node table is read then.
void BM_ArgusFirstLookup(benchmark::State& state)
{
    const TBenchSet& set = Set();
    TNodeList list;
    list.SetIndexType(nliArgus);
    list.SetNodelistPath(set.Dir);
    TNodeData data;
    size_t i = 0;
    int64_t lookups = 0;
    uint64_t reads = 0, bytes = 0, opens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.Close();
        list.Open();
        IoStats.Reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.Lookup(set.Addrs[i], data));
        reads += IoStats.Reads;
        bytes += IoStats.BytesRead;
        opens += IoStats.Opens;
        i = (i + 1) % set.Addrs.size();
        ++lookups;
    }
    IoStats.Reads = reads;
    IoStats.BytesRead = bytes;
    IoStats.Opens = opens;
    ReportIo(state, lookups);
}
BENCHMARK(BM_ArgusFirstLookup);

// Opening an index: T-Mail and SF-Mail read their headers, Argus its directory and the block
// counts (one read per block).
void BM_Open(benchmark::State& state, TNodelistIndexType type)
{
    const TBenchSet& set = Set();
    TNodeList list;
    list.SetIndexType(type);
    list.SetNodelistPath(set.Dir);
    IoStats.Reset();
    int64_t opens = 0;
    for (auto _ : state) {
        list.Open();
        list.Close();
        ++opens;
    }
    state.counters["reads/open"] =
        benchmark::Counter(static_cast<double>(IoStats.Reads.load()) / static_cast<double>(opens));
}
BENCHMARK_CAPTURE(BM_Open, TMail, nliTMail);
BENCHMARK_CAPTURE(BM_Open, SFMail, nliSFMail);
BENCHMARK_CAPTURE(BM_Open, Argus, nliArgus);

}  // namespace

BENCHMARK_MAIN();
