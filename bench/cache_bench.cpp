// Speed of the symbol names cache: building it from a search database table of a million rows,
// beside the same SELECT stepped with the SQLite C API alone, and looking names up, beside the bare
// map searches that a lookup is made of.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>

namespace {

using FreeFormSearch::SymbolNamesCache;
using FreeFormSearch::SymbolNamesCacheBuilderSQL;
using FreeFormSearch::SymbolNamesMap;

constexpr int kRows = 1000000;
const char* const kTable = "Symbols";
const char* const kSelect = "SELECT Partition, Symbol, Extension FROM \"Symbols\"";

const char* const kPartitions[] = {
    "Resistors",   "Capacitors", "Inductors", "Ferrites",     "Diodes",     "Zeners",
    "LEDs",        "BJTs",       "MOSFETs",   "IGBTs",        "Thyristors", "OpAmps",
    "Comparators", "ADCs",       "DACs",      "Regulators",   "PMICs",      "Oscillators",
    "Crystals",    "MCUs",       "FPGAs",     "Memories",     "Interfaces", "Logic",
    "Clocks",      "RF",         "Sensors",   "Optocouplers", "Relays",     "Switches",
    "Fuses",       "Connectors", "Headers",   "TestPoints",   "Mechanical", "Transformers"};
constexpr int kPartitionCount = sizeof kPartitions / sizeof kPartitions[0];

void Check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

// A symbol name as libraries spell them: family, package, value; lengths from 9 to about 30.
std::string SymbolName(int partition, std::uint32_t n) {
    static const char* const kPackages[] = {"0402",  "0603",  "0805",    "SOT23",
                                            "SOIC8", "QFN32", "TSSOP20", "BGA256"};
    std::string name = kPartitions[partition];
    name.resize(3);
    name += '_';
    name += kPackages[n % 8];
    name += '_';
    name += std::to_string(n);
    if (n % 5 == 0) name += "_AUTOMOTIVE";
    return name;
}

// A search database with kRows rows in a temporary folder, made once and removed at exit. Rows come
// grouped by partition, each symbol's 1-3 extensions together, the symbols in scattered order.
class Library {
public:
    static const Library& Get() {
        static Library library;
        return library;
    }
    const std::string& Path() const { return m_path; }

    ~Library() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_folder, ignored);
    }

private:
    Library() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ffsbench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = buffer.data();
        m_path = m_folder + "/search.db";

        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db,
              "create");
        Check(sqlite3_exec(db,
                           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                           "CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);",
                           nullptr, nullptr, nullptr),
              db, "schema");
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(db, "INSERT INTO Symbols VALUES(?,?,?)", -1, &insert, nullptr), db,
              "prepare");
        static const char* const kExtensions[] = {".1", ".2", ".3"};
        // Partitions of uneven size; the last one takes what is left.
        const auto weight = [](int p) { return 50 + (p * 37) % 100; };
        int totalWeight = 0;
        for (int p = 0; p < kPartitionCount; ++p) totalWeight += weight(p);
        int rows = 0;
        for (int p = 0; p < kPartitionCount; ++p) {
            const int end =
                p + 1 == kPartitionCount
                    ? kRows
                    : rows + static_cast<int>(static_cast<std::int64_t>(kRows) * weight(p) / totalWeight);
            for (std::uint64_t i = 0; rows < end; ++i) {
                // A bijection on [0, 1000003): distinct symbols in scattered order.
                const auto n = static_cast<std::uint32_t>(i * 2654435761u % 1000003u);
                const std::string symbol = SymbolName(p, n);
                const int extensions = 1 + static_cast<int>(n % 3);
                for (int e = 0; e < extensions && rows < end; ++e, ++rows) {
                    sqlite3_bind_text(insert, 1, kPartitions[p], -1, SQLITE_STATIC);
                    sqlite3_bind_text(insert, 2, symbol.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 3, kExtensions[e], -1, SQLITE_STATIC);
                    Check(sqlite3_step(insert), db, "insert");
                    sqlite3_reset(insert);
                }
            }
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_close(db);
    }

    std::string m_folder;
    std::string m_path;
};

// The anchor: the builder's SELECT, every field of every row read as text, nothing stored.
void BM_SelectWithSqliteAlone(benchmark::State& state) {
    const std::string& path = Library::Get().Path();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), db, "prepare");
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            if (sqlite3_column_type(select, 0) == SQLITE_NULL) continue;
            for (int field = 0; field < 3; ++field)
                bytes += std::char_traits<char>::length(
                    reinterpret_cast<const char*>(sqlite3_column_text(select, field)));
            ++rows;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_SelectWithSqliteAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BuildFromSearchDatabase(benchmark::State& state) {
    const SymbolNamesCacheBuilderSQL builder(Library::Get().Path(), kTable);
    std::size_t symbols = 0;
    for (auto _ : state) {
        auto map = std::make_shared<SymbolNamesMap>();
        builder.Build(map);
        state.PauseTiming();
        symbols = 0;
        for (const auto& partition : *map) symbols += partition.second.size();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["symbols"] = static_cast<double>(symbols);
}
BENCHMARK(BM_BuildFromSearchDatabase)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The built cache and lookups that hit it: names as stored, spelled in another case, some with an
// extension that does not exist.
struct Lookups {
    SymbolNamesCache cache;
    std::shared_ptr<SymbolNamesMap> map;
    std::vector<std::string> withPartition;
    std::vector<std::string> withoutPartition;
    std::vector<std::pair<std::string, std::string>> pairs;  // (partition, symbol) for the anchor

    static const Lookups& Get() {
        static Lookups lookups;
        return lookups;
    }

private:
    Lookups() {
        SymbolNamesCache::PurgeCache();
        cache.Build(std::make_shared<SymbolNamesCacheBuilderSQL>(Library::Get().Path(), kTable),
                    "SQL::Symbols");
        // The anchor searches the very map that the cache answers from.
        struct Grab final : FreeFormSearch::ISymbolNamesCacheSaver {
            std::shared_ptr<SymbolNamesMap> map;
            bool Save(std::shared_ptr<SymbolNamesMap> saved, std::string&) override {
                map = std::move(saved);
                return true;
            }
        };
        auto grab = std::make_shared<Grab>();
        std::string ignored;
        cache.Save(grab, ignored);
        map = grab->map;
        std::size_t k = 0;
        for (const auto& partition : *map)
            for (const auto& symbol : partition.second) {
                if (k++ % 97 != 0) continue;
                std::string lower = symbol.first;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const std::string extension = k % 4 == 0 ? ".9" : (k % 2 == 0 ? "" : ".1");
                withPartition.push_back(partition.first + ":" + lower + extension);
                withoutPartition.push_back(lower + extension);
                pairs.emplace_back(partition.first, lower);
            }
    }
};

void BM_GetSymbolsWithPartition(benchmark::State& state) {
    const Lookups& lookups = Lookups::Get();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += lookups.cache.GetSymbols(lookups.withPartition[i]).size();
        if (++i == lookups.withPartition.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetSymbolsWithPartition);

void BM_GetSymbolsWithoutPartition(benchmark::State& state) {
    const Lookups& lookups = Lookups::Get();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += lookups.cache.GetSymbols(lookups.withoutPartition[i]).size();
        if (++i == lookups.withoutPartition.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetSymbolsWithoutPartition);

// The anchor for lookups: the two map searches alone, with the text already split.
void BM_MapSearchesAlone(benchmark::State& state) {
    const Lookups& lookups = Lookups::Get();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& [partition, symbol] = lookups.pairs[i];
        const auto part = lookups.map->find(partition);
        if (part != lookups.map->end()) {
            const auto sym = part->second.find(symbol);
            if (sym != part->second.end()) found += sym->second.size();
        }
        if (++i == lookups.pairs.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapSearchesAlone);

}  // namespace

BENCHMARK_MAIN();
