// ffs_make_parts_library DIR PARTS [SYMBOL_PARTITIONS]: writes the generated library of the parts
// benchmark into DIR, for whole-process measurements (bench/process_parts.sh).
#include <cstdio>
#include <exception>
#include <string>

#include "PartsBenchLibrary.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s DIR PARTS [SYMBOL_PARTITIONS]\n", argv[0]);
        return 2;
    }
    try {
        ffsbench::MakePartsBenchLibrary(argv[1], std::stoi(argv[2]), argc == 4 ? std::stoi(argv[3]) : 50);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
