// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

// A deterministic generated central library for comparing whole searches: a few thousand parts in
// partitions of different part orders, with every kind of datum the row assembly reads.

#include <string>
#include <vector>

#include "testsupport/libdb/LibraryFixture.h"

namespace ffstest {

// GeneratedSymbolFile is one row of the search database's symbol names table.
struct GeneratedSymbolFile {
    std::string partition;
    std::string symbol;
    std::string extension;
};

// GeneratedLibrary describes the library: its parts partitions (in `scheme`) with their parts, and
// the symbol files that the search database records. The same `seed` always gives the same library.
// Partitions: "Sorted" (part numbers ascending, interleaved in the library with those of
// "Shuffled"), "Shuffled" (the same kind of parts in a random order, some shared with "Sorted" and
// some unknown to the library) and "Empty" (no parts).
struct GeneratedLibrary {
    static constexpr const char* kPartitions[] = {"Sorted", "Shuffled", "Empty"};

    // Describe adds the scheme, partitions and parts to `library` and gives the symbol files.
    static std::vector<GeneratedSymbolFile> Describe(LibraryFixture& library, const std::string& scheme,
                                                     int parts, unsigned seed);
};

}  // namespace ffstest
