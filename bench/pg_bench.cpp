// Speed of a library on a local PostgreSQL server, on a throw-away cluster that this program starts
// (on its own Unix socket) and stops when it ends:
//   pg_parts_search     the parts provider's whole search of one partition of 1,000, 10,000 and
//                       100,000 parts (the generated library of the parts benchmark, copied onto the
//                       server), beside every table that the search reads, fetched in key order with
//                       one SELECT each through libpq, every value read; counter peak_MB is how much
//                       the resident memory of the process grew at most during one untimed search;
//   pg_parts_search_mostly_ascending  the same with the parts in a mostly ascending order: a few
//                       in a thousand of them, those of the highest part numbers, spread through the
//                       order of the others (as parts a librarian added later are);
//   pg_parts_search_shuffled  the same in a shuffled order, with FFS_BENCH_SHUFFLED=1 only;
//   pg_parts_first_row  GetFirst and the first GetNext, beside connecting and fetching the first row
//                       of each of those SELECTs;
//   pg_cache_build      building the symbol names cache through the SQL builder from a table of
//                       10,000 to 1,000,000 rows on the server, beside the same SELECT through libpq.
// FFS_BENCH_QUICK=1 runs the two smaller sizes of each only.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "PartsBenchLibrary.h"
#include "ProviderRuns.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include "testsupport/pg/PgCluster.h"
#include "tools/ffsearch/LibraryCopy.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>

namespace {

using FreeFormSearch::CPdbDataProvider;
using FreeFormSearch::SymbolNamesCache;
using FreeFormSearch::SymbolNamesCacheBuilderSQL;

const char* const kPartition = "Bench";

// The tables of a search in key order, with the columns it reads; the parts database is the schema
// "Bench", the library's tables are in the default schema.
const char* const kTables[] = {
    "SELECT part_number, default_symbol, top_cell, bottom_cell, ref_des_prefix, height, underside_space, "
    "has_alternate_cells, has_gates, has_symbol_gates, has_pins, has_properties FROM \"Bench\".pdb_parts ORDER BY id",
    "SELECT part_number, cell FROM \"Bench\".pdb_alternate_cells ORDER BY part_number, position",
    "SELECT part_number, gate FROM \"Bench\".pdb_gates ORDER BY part_number, position",
    "SELECT part_number, symbol, gate FROM \"Bench\".pdb_symbol_gates ORDER BY part_number, position",
    "SELECT part_number, pin_number, pin_type FROM \"Bench\".pdb_pins ORDER BY part_number, position",
    "SELECT part_number, name, value, flags FROM \"Bench\".pdb_properties ORDER BY part_number, position",
    "SELECT part_number, label, name, type, description, timestamp FROM lib_parts ORDER BY part_number",
    "SELECT part_number, cell FROM lib_part_cells ORDER BY part_number, position",
    "SELECT part_number, symbol FROM lib_part_symbols ORDER BY part_number, position",
    "SELECT part_number, model FROM lib_part_models ORDER BY part_number, position",
    "SELECT part_number, block FROM lib_part_reuse_blocks ORDER BY part_number, position"};

const char* const kSymbolsTable = "Symbols";
const char* const kSymbolsSelect = "SELECT partition, symbol, extension FROM \"Symbols\"";

// Connect opens a libpq connection to `uri`, or throws.
PGconn* Connect(const std::string& uri) {
    PGconn* connection = PQconnectdb(uri.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string error = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot connect: " + error);
    }
    return connection;
}

// Fetch runs one query and gives the bytes of every value of its rows (NULLs skipped), reading
// each; `rows` gets the number of rows.
std::size_t Fetch(PGconn* connection, const std::string& sql, std::int64_t* rows = nullptr) {
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        const std::string error = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error(sql + ": " + error);
    }
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    std::size_t bytes = 0;
    for (int row = 0; row < count; ++row)
        for (int c = 0; c < columns; ++c)
            if (!PQgetisnull(result, row, c)) bytes += std::char_traits<char>::length(PQgetvalue(result, row, c));
    PQclear(result);
    if (rows != nullptr) *rows += count;
    return bytes;
}

// The orders of the parts of a partition (pdb_parts' ids) that a search follows.
enum EOrder { kAscending, kMostlyAscending, kShuffled };

// OrderSql gives the statements that put the parts of "Bench", which ascend, in `order` (none for
// kAscending). Ids go negative first, so that no id is taken twice on the way.
std::string OrderSql(EOrder order, int parts) {
    const std::string n = std::to_string(parts);
    const std::string added = std::to_string(std::max(1, parts * 3 / 1000));
    const std::string table = "\"Bench\".pdb_parts";
    switch (order) {
        case kAscending: return "";
        case kMostlyAscending:
            // The highest part numbers get odd ids spread through the others' (twice their own).
            return "UPDATE " + table + " SET id = -id; WITH r AS (SELECT part_number, row_number() OVER "
                   "(ORDER BY part_number) AS k FROM " + table + ") UPDATE " + table + " p SET id = CASE WHEN r.k <= " +
                   n + " - " + added + " THEN -2 * p.id ELSE (r.k - (" + n + " - " + added + ")) * (2 * " + n +
                   " / " + added + ") - 1 END FROM r WHERE r.part_number = p.part_number;";
        case kShuffled:
            // A multiple modulo a prime above every id: each id its own.
            return "UPDATE " + table + " SET id = -id; UPDATE " + table + " SET id = -id * 48271 % 1000003;";
    }
    return "";
}

// A database on the cluster per size and order, made once and held until the program ends.
std::string PartsDatabase(int parts, EOrder order = kAscending) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string& uri = made[{parts, order}];
    if (!uri.empty()) return uri;
    ffstest::PgCluster& cluster = ffstest::PgCluster::Shared();
    const std::string database = "parts" + std::to_string(parts) + "_" + std::to_string(order);
    cluster.CreateDatabase(database);
    ffstest::TempDir folder;
    ffsbench::MakePartsBenchLibrary(folder.Path(), parts, 50);
    ffsearch::LibraryCopyRequest request;
    request.from = folder.File("Lib.clb");
    request.to = cluster.Uri(database);
    request.replace = true;
    std::string error;
    if (!ffsearch::CopyLibrary(request, &error)) throw std::runtime_error("copy failed: " + error);
    if (order != kAscending) {
        // Rewritten afterwards, so that the ids' old rows do not weigh on the search as bloat.
        cluster.Sql(database, OrderSql(order, parts));
        cluster.Sql(database, "VACUUM FULL");
    }
    cluster.Sql(database, "ANALYZE");
    uri = request.to;
    return uri;
}

// Row i holds partition Part<i mod 200>, symbol sym<i / 3> and extension .<i mod 3 + 1>, as the
// cache benchmark's SQLite table does.
std::string SymbolsDatabase(int rows) {
    static std::map<int, std::string> made;
    std::string& uri = made[rows];
    if (!uri.empty()) return uri;
    ffstest::PgCluster& cluster = ffstest::PgCluster::Shared();
    const std::string database = "symbols" + std::to_string(rows);
    cluster.CreateDatabase(database);
    cluster.Sql(database, "CREATE TABLE \"Symbols\"(partition text, symbol text, extension text);"
                          "INSERT INTO \"Symbols\" SELECT 'Part' || (i % 200), 'sym' || (i / 3), '.' || (i % 3 + 1) "
                          "FROM generate_series(0, " + std::to_string(rows - 1) + ") AS i; ANALYZE");
    uri = cluster.Uri(database);
    return uri;
}

std::unique_ptr<CPdbDataProvider> MakeProvider(benchmark::State& state, const std::string& uri,
                                               const ffstest::TestSettings& settings) {
    return ffsbench::Registered(
        state, std::unique_ptr<CPdbDataProvider>(new CPdbDataProvider("Parts", settings, uri, uri, "SymbolNames", "Main")),
        kPartition);
}

// Resident gives the resident memory of the process (`field` "VmRSS:") or its peak since the last
// ResetPeak ("VmHWM:"), in bytes; -1 when Linux does not say.
long long Resident(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long long kilobytes = -1;
    while (status >> name) {
        if (name == field) {
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// SearchPeak runs one search of the partition on a provider of its own, after one that builds the
// symbol names cache, and gives how much the resident memory grew at most meanwhile, in bytes. The memory that the first one freed goes back to the system
// first, so that the second one shows the memory it needs rather than reusing the first one's.
bool SearchPeak(benchmark::State& state, const std::string& uri, const ffstest::TestSettings& settings,
                long long* peak) {
    const std::unique_ptr<CPdbDataProvider> provider = MakeProvider(state, uri, settings);
    if (!provider) return false;
    ffstest::RecordingObserver observer;
    for (int run = 0; run < 2; ++run) {
        ::malloc_trim(0);
        ResetPeak();
        const long long before = Resident("VmRSS:");
        if (!provider->GetFirst(observer, kPartition)) return false;
        for (bool more = true; more;) {
            SearchPlugin::CRow row;
            more = provider->GetNext(row);
        }
        *peak = Resident("VmHWM:") - before;
    }
    return *peak >= 0;
}

// The provider's search of the partition on the server, its parts in the order range(1).
void SystemSearch(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::string uri = PartsDatabase(parts, static_cast<EOrder>(state.range(1)));
    SymbolNamesCache::PurgeCache();
    const ffstest::TestSettings settings;
    long long peak = -1;
    const bool measured = SearchPeak(state, uri, settings, &peak);
    ffsbench::TimeSearch(state, [&] { return MakeProvider(state, uri, settings); }, kPartition, parts);
    if (measured) state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

// The anchor: a connection, every table of a search fetched whole in key order, every value read.
void AnchorSearch(benchmark::State& state) {
    const std::string uri = PartsDatabase(static_cast<int>(state.range(0)), static_cast<EOrder>(state.range(1)));
    for (auto _ : state) {
        PGconn* connection = Connect(uri);
        std::size_t bytes = 0;
        for (const char* sql : kTables) bytes += Fetch(connection, sql);
        benchmark::DoNotOptimize(bytes);
        PQfinish(connection);
    }
}

// The first row of a search, on a provider made for it outside the clock.
void SystemFirstRow(benchmark::State& state) {
    const std::string uri = PartsDatabase(static_cast<int>(state.range(0)));
    SymbolNamesCache::PurgeCache();
    const ffstest::TestSettings settings;
    ffsbench::TimeFirstRow(state, [&] { return MakeProvider(state, uri, settings); }, kPartition);
}

// The anchor of the first row: a connection and the first row of each table of a search in key order.
void AnchorFirstRow(benchmark::State& state) {
    const std::string uri = PartsDatabase(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PGconn* connection = Connect(uri);
        std::size_t bytes = 0;
        for (const char* sql : kTables) bytes += Fetch(connection, std::string(sql) + " LIMIT 1");
        benchmark::DoNotOptimize(bytes);
        PQfinish(connection);
    }
}

void BuildSystem(benchmark::State& state) {
    const std::string uri = SymbolsDatabase(static_cast<int>(state.range(0)));
    const auto builder = std::make_shared<SymbolNamesCacheBuilderSQL>(uri, kSymbolsTable);
    for (auto _ : state) {
        state.PauseTiming();
        SymbolNamesCache::PurgeCache("SQL::PgBench");
        SymbolNamesCache cache;
        state.ResumeTiming();
        cache.Build(builder, "SQL::PgBench");
        state.PauseTiming();
        SymbolNamesCache::PurgeCache("SQL::PgBench");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The anchor: a connection and the builder's SELECT, every value read.
void BuildAnchor(benchmark::State& state) {
    const std::string uri = SymbolsDatabase(static_cast<int>(state.range(0)));
    std::int64_t rows = 0;
    for (auto _ : state) {
        PGconn* connection = Connect(uri);
        benchmark::DoNotOptimize(Fetch(connection, kSymbolsSelect, &rows));
        PQfinish(connection);
    }
    state.SetItemsProcessed(rows);
}

void Register() {
    const char* quick = std::getenv("FFS_BENCH_QUICK");
    const bool small = quick != nullptr && std::string(quick) == "1";
    const char* shuffled = std::getenv("FFS_BENCH_SHUFFLED");
    const auto add = [](const std::string& name, void (*run)(benchmark::State&), int size, EOrder order = kAscending) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Args({size, order})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (const int parts : {1000, 10000, 100000}) {
        if (small && parts > 10000) continue;
        const std::string size = std::to_string(parts);
        add("pg_parts_search/system/" + size, SystemSearch, parts);
        add("pg_parts_search/anchor/" + size, AnchorSearch, parts);
        add("pg_parts_search_mostly_ascending/system/" + size, SystemSearch, parts, kMostlyAscending);
        add("pg_parts_search_mostly_ascending/anchor/" + size, AnchorSearch, parts, kMostlyAscending);
        if (shuffled != nullptr && std::string(shuffled) == "1") {
            add("pg_parts_search_shuffled/system/" + size, SystemSearch, parts, kShuffled);
            add("pg_parts_search_shuffled/anchor/" + size, AnchorSearch, parts, kShuffled);
        }
        add("pg_parts_first_row/system/" + size, SystemFirstRow, parts);
        add("pg_parts_first_row/anchor/" + size, AnchorFirstRow, parts);
    }
    for (const int rows : {10000, 100000, 1000000}) {
        if (small && rows > 100000) continue;
        add("pg_cache_build/system/" + std::to_string(rows), BuildSystem, rows);
        add("pg_cache_build/anchor/" + std::to_string(rows), BuildAnchor, rows);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ffs_bench_pg: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
