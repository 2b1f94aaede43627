// Writes the profile the search benchmarks index (see SearchSet.h), so that anyone can build the
// same bases again:
//
//     GenerateSearchSet DIR [MSGS [AREAS [SEED]]]
//
// gives DIR/msg, DIR/squish and DIR/jam with the areas (1,000,000 messages in 3,000 areas by
// default) and DIR/areas.bbs naming them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SearchSet.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: %s DIR [MSGS [AREAS [SEED]]]\n", argv[0]);
        return 2;
    }
    const int msgs = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int areas = argc > 3 ? std::atoi(argv[3]) : 3000;
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 1;
    if (msgs < 0 || areas < 1) {
        std::fprintf(stderr, "%s: MSGS is 0 or more, AREAS 1 or more\n", argv[0]);
        return 2;
    }
    try {
        std::printf("%s\n", benchset::MakeSearchSet(argv[1], msgs, areas, seed).Cfg.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
