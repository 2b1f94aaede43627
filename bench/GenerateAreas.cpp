// Writes the benchmarks' area sets, so that anyone can build the same bases again and count them
// with other software:
//
//     GenerateAreas DIR AREAS MSGS [SEED]
//
// gives DIR/msg, DIR/squish and DIR/jam with AREAS areas of MSGS messages each (each folder with
// its own areas.bbs) and DIR/areas.bbs naming all of them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSet.h"

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s DIR AREAS MSGS [SEED]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int areas = std::atoi(argv[2]);
    const int msgs = std::atoi(argv[3]);
    const unsigned seed = argc == 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 1;
    if (areas < 0 || msgs < 0) {
        std::fprintf(stderr, "%s: AREAS and MSGS are numbers of 0 or more\n", argv[0]);
        return 2;
    }
    try {
        std::string all;
        for (const benchset::TFormat& f : benchset::Formats()) {
            std::string text;
            ftn::ReadWholeFile(benchset::MakeSet(dir + "/" + f.Name, f, areas, msgs, seed), text);
            all += text;
        }
        ftn::WriteFileAtomic(dir + "/areas.bbs", all);
        std::printf("%s/areas.bbs\n", dir.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
