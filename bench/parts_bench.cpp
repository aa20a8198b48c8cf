// Speed of the parts provider: a whole search of a generated partition (1,000, 10,000 and 100,000
// parts, with as many symbol names in the search database over 50 partitions), beside the floor of
// the same work: every table that the search reads, scanned once in key order with the SQLite C API,
// every column read as text. And the time to a search's first row (1,500, 15,000 and 150,000 parts):
// GetFirst and the first GetNext, beside preparing the same scans and stepping their first rows.
// FFS_BENCH_QUICK=1 runs the two smaller sizes of each only; FFS_BENCH_SYMBOL_PARTITIONS=N puts the
// symbol names in N partitions instead of 50.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "PartsBenchLibrary.h"
#include "ProviderRuns.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>

namespace {

using FreeFormSearch::CPdbDataProvider;

// Partitions of the search database's symbol names: 50 as in a real library, or as many as
// FFS_BENCH_SYMBOL_PARTITIONS gives (1 measures the provider without the cost of looking a bare
// symbol name up partition by partition).
int SymbolPartitions() {
    const char* given = std::getenv("FFS_BENCH_SYMBOL_PARTITIONS");
    const int partitions = given != nullptr ? std::atoi(given) : 0;
    return partitions > 0 ? partitions : 50;
}
const char* const kPartition = "Bench";

// The tables of a search in key order, with the columns it reads (not the id and position columns,
// which only order the rows).
const char* const kPartsTables[] = {
    "SELECT part_number, default_symbol, top_cell, bottom_cell, ref_des_prefix, height, underside_space, "
    "has_alternate_cells, has_gates, has_symbol_gates, has_pins, has_properties FROM pdb_parts ORDER BY id",
    "SELECT part_number, cell FROM pdb_alternate_cells ORDER BY part_number, position",
    "SELECT part_number, gate FROM pdb_gates ORDER BY part_number, position",
    "SELECT part_number, symbol, gate FROM pdb_symbol_gates ORDER BY part_number, position",
    "SELECT part_number, pin_number, pin_type FROM pdb_pins ORDER BY part_number, position",
    "SELECT part_number, name, value, flags FROM pdb_properties ORDER BY part_number, position"};
const char* const kLibraryTables[] = {
    "SELECT part_number, label, name, type, description, timestamp FROM lib_parts ORDER BY part_number",
    "SELECT part_number, cell FROM lib_part_cells ORDER BY part_number, position",
    "SELECT part_number, symbol FROM lib_part_symbols ORDER BY part_number, position",
    "SELECT part_number, model FROM lib_part_models ORDER BY part_number, position",
    "SELECT part_number, block FROM lib_part_reuse_blocks ORDER BY part_number, position"};

// Library is one generated library in a temporary folder, removed at exit.
class Library {
public:
    static const Library& Get(int parts) {
        static std::map<int, std::unique_ptr<Library>> libraries;
        auto& library = libraries[parts];
        if (!library) library.reset(new Library(parts));
        return *library;
    }
    ~Library() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_folder, ignored);
    }

    std::string m_folder;

private:
    explicit Library(int parts) {
        std::string pattern = (boost::filesystem::temp_directory_path() / "ffs-parts-bench-XXXXXX").string();
        if (::mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        ffsbench::MakePartsBenchLibrary(m_folder, parts, SymbolPartitions());
    }
};

// MakeProvider gives a provider of the generated library, or null (and the benchmark skipped) when
// the partition is not registered.
std::unique_ptr<CPdbDataProvider> MakeProvider(benchmark::State& state, const Library& library,
                                               const ffstest::TestSettings& settings) {
    return ffsbench::Registered(state,
                                std::unique_ptr<CPdbDataProvider>(new CPdbDataProvider(
                                    "Parts", settings, library.m_folder + "/search.db",
                                    library.m_folder + "/Lib.clb", "SymbolNames", "Main")),
                                kPartition);
}

// The provider's search of the generated partition.
void SystemSearch(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const Library& library = Library::Get(parts);
    FreeFormSearch::SymbolNamesCache::PurgeCache();
    const ffstest::TestSettings settings;
    ffsbench::TimeSearch(state, [&] { return MakeProvider(state, library, settings); }, kPartition, parts);
}

// The first row of a search (the symbol names cache builds when the first provider is made, outside
// the clock).
void SystemFirstRow(benchmark::State& state) {
    const Library& library = Library::Get(static_cast<int>(state.range(0)));
    FreeFormSearch::SymbolNamesCache::PurgeCache();
    const ffstest::TestSettings settings;
    ffsbench::TimeFirstRow(state, [&] { return MakeProvider(state, library, settings); }, kPartition);
}

// ScanTables steps each query to its end (or through its first `most` rows), reading every column
// of every row as text.
std::size_t ScanTables(sqlite3* db, const char* const* queries, std::size_t count,
                       std::size_t most = static_cast<std::size_t>(-1)) {
    std::size_t bytes = 0;
    for (std::size_t q = 0; q < count; ++q) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, queries[q], -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        const int columns = sqlite3_column_count(statement);
        // The length of a column read as text, as length() gives it in SQL: the text is made.
        for (std::size_t row = 0; row < most && sqlite3_step(statement) == SQLITE_ROW; ++row)
            for (int c = 0; c < columns; ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
        sqlite3_finalize(statement);
    }
    return bytes;
}

// The anchor: both files opened read-only, every table of a search scanned once in key order.
void AnchorScan(benchmark::State& state) {
    const Library& library = Library::Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* parts = nullptr;
        sqlite3* lib = nullptr;
        sqlite3_open_v2((library.m_folder + "/Bench.pdb").c_str(), &parts, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2((library.m_folder + "/Lib.clb").c_str(), &lib, SQLITE_OPEN_READONLY, nullptr);
        std::size_t bytes = ScanTables(parts, kPartsTables, sizeof kPartsTables / sizeof *kPartsTables);
        bytes += ScanTables(lib, kLibraryTables, sizeof kLibraryTables / sizeof *kLibraryTables);
        benchmark::DoNotOptimize(bytes);
        sqlite3_close(lib);
        sqlite3_close(parts);
    }
}

// The anchor of the first row: the parts file opened (the library is open already, as the
// provider's is), every scan of a search prepared and stepped to its first row, read as text.
void AnchorFirstRow(benchmark::State& state) {
    const Library& library = Library::Get(static_cast<int>(state.range(0)));
    sqlite3* lib = nullptr;
    sqlite3_open_v2((library.m_folder + "/Lib.clb").c_str(), &lib, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3* parts = nullptr;
        sqlite3_open_v2((library.m_folder + "/Bench.pdb").c_str(), &parts, SQLITE_OPEN_READONLY, nullptr);
        std::size_t bytes = ScanTables(parts, kPartsTables, sizeof kPartsTables / sizeof *kPartsTables, 1);
        bytes += ScanTables(lib, kLibraryTables, sizeof kLibraryTables / sizeof *kLibraryTables, 1);
        benchmark::DoNotOptimize(bytes);
        sqlite3_close(parts);
    }
    sqlite3_close(lib);
}

void Register() {
    const char* quick = std::getenv("FFS_BENCH_QUICK");
    const bool small = quick != nullptr && std::string(quick) == "1";
    const auto add = [](const std::string& name, void (*run)(benchmark::State&), int parts) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Arg(parts)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (int parts : {1000, 10000, 100000}) {
        if (small && parts > 10000) continue;
        add("parts_search/system/" + std::to_string(parts), SystemSearch, parts);
        add("parts_search/anchor/" + std::to_string(parts), AnchorScan, parts);
    }
    for (int parts : {1500, 15000, 150000}) {
        if (small && parts > 15000) continue;
        add("parts_first_row/system/" + std::to_string(parts), SystemFirstRow, parts);
        add("parts_first_row/anchor/" + std::to_string(parts), AnchorFirstRow, parts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
