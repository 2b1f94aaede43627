// The I/O floor of counting areas, as a process of its own, to time beside
// `kestro-cli areas --count` over the same AREAS.BBS:
//
//     CountFloor AREAS.BBS
//
// reads the configuration and then once only the bytes a count needs (BenchSet.h's
// ReadCountFloor), for a configuration written by GenerateAreas or the benchmarks.
#include <cstdio>
#include <string>

#include "BenchSet.h"
#include "FileIO.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s AREAS.BBS\n", argv[0]);
        return 2;
    }
    std::string text;
    try {
        ftn::ReadWholeFile(argv[1], text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    const std::vector<benchset::TSetArea> areas = benchset::AreasOfSet(text);
    const long long total = benchset::ReadCountFloor(areas);
    std::printf("%zu areas: %lld bytes read and names listed\n", areas.size(), total);
    return 0;
}
