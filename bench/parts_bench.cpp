// Speed of the parts provider: a whole search of a generated partition of 100,000 parts with
// library data, properties, pins and symbols, beside the same SELECTs, on the same files, stepped
// with the SQLite C API alone. The files follow docs/library-format.md.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/RecordingObserver.h"
#include "testsupport/TestSettings.h"
#include "testsupport/libdb/LibrarySchemas.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>

namespace {

using FreeFormSearch::CPdbDataProvider;

constexpr int kParts = 100000;
constexpr int kSymbols = 2000;
const char* const kPartition = "Bench";
const char* const kTable = "SymbolFiles";

// The library's rows; the tables come from the library's own schema.
const char* const kLibraryRows = R"(
INSERT INTO lib_schemes VALUES(1, 'Main', 1);
INSERT INTO lib_partitions VALUES(1, 'Bench', 7, 'Bench.pdb', 'Bench.pdb');
INSERT INTO lib_scheme_partitions VALUES(1, 0, 1);
)";

// The queries that a row costs, as the library database classes run them: the anchor steps them
// alone, one run per datum, each statement prepared once per search.
const char* const kPartNumbersSql = "SELECT part_number FROM pdb_parts ORDER BY id";
const char* const kPartsScalarSql =
    "SELECT default_symbol, top_cell, bottom_cell, ref_des_prefix, height, underside_space FROM pdb_parts "
    "WHERE part_number = ?1";
const char* const kPartsListSql[] = {
    "SELECT p.has_alternate_cells, c.part_number IS NOT NULL, c.cell FROM pdb_parts p LEFT JOIN "
    "pdb_alternate_cells c ON c.part_number = p.part_number AND p.has_alternate_cells <> 0 "
    "WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT p.has_symbol_gates, c.part_number IS NOT NULL, c.gate FROM pdb_parts p LEFT JOIN "
    "pdb_symbol_gates c "
    "ON c.part_number = p.part_number AND p.has_symbol_gates <> 0 WHERE p.part_number = ?1 ORDER BY "
    "c.position",
    "SELECT p.has_gates, c.part_number IS NOT NULL, c.gate FROM pdb_parts p LEFT JOIN pdb_gates c "
    "ON c.part_number = p.part_number AND p.has_gates <> 0 WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT p.has_pins, c.part_number IS NOT NULL, c.pin_number, c.pin_type FROM pdb_parts p LEFT JOIN "
    "pdb_pins c "
    "ON c.part_number = p.part_number AND p.has_pins <> 0 WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT p.has_properties, c.part_number IS NOT NULL, c.name, c.value, c.flags FROM pdb_parts p LEFT JOIN "
    "pdb_properties c ON c.part_number = p.part_number AND p.has_properties <> 0 WHERE p.part_number = ?1 "
    "ORDER BY c.position"};
const char* const kLibraryScalarSql =
    "SELECT label, name, type, description, timestamp FROM lib_parts WHERE part_number = ?1";
const char* const kLibraryListSql[] = {
    "SELECT c.part_number IS NOT NULL, c.cell FROM lib_parts p LEFT JOIN lib_part_cells c "
    "ON c.part_number = p.part_number WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT c.part_number IS NOT NULL, c.symbol FROM lib_parts p LEFT JOIN lib_part_symbols c "
    "ON c.part_number = p.part_number WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT c.part_number IS NOT NULL, c.model FROM lib_parts p LEFT JOIN lib_part_models c "
    "ON c.part_number = p.part_number WHERE p.part_number = ?1 ORDER BY c.position",
    "SELECT c.part_number IS NOT NULL, c.block FROM lib_parts p LEFT JOIN lib_part_reuse_blocks c "
    "ON c.part_number = p.part_number WHERE p.part_number = ?1 ORDER BY c.position"};

void Check(int result, sqlite3* db, const std::string& what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

// Database is an open SQLite connection that closes itself.
class Database {
public:
    Database(const std::string& path, int flags) {
        Check(sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr), m_db, "open " + path);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* get() const { return m_db; }
    void Exec(const std::string& sql) {
        Check(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), m_db, sql);
    }

private:
    sqlite3* m_db = nullptr;
};

// Statement is a prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        Check(sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr), db, sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Run binds the values in order as texts (or integers when marked) and runs the statement.
    template <class... Values>
    void Run(const Values&... values) {
        int index = 0;
        (Bind(++index, values), ...);
        Check(sqlite3_step(m_stmt), sqlite3_db_handle(m_stmt), "insert");
        sqlite3_reset(m_stmt);
    }

    // Read runs the statement for `key` and copies every column of every row out, as a row of the
    // provider would; gives the number of rows.
    int Read(const std::string& key, std::string& sink) {
        sqlite3_bind_text(m_stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            ++rows;
            for (int i = 0, n = sqlite3_column_count(m_stmt); i < n; ++i) {
                const unsigned char* text = sqlite3_column_text(m_stmt, i);
                if (text != nullptr) sink.assign(reinterpret_cast<const char*>(text));
            }
        }
        sqlite3_reset(m_stmt);
        return rows;
    }

    // HasItem runs a library list query for `key` up to its first row: whether that row holds an
    // item, as the library's Has tests ask.
    bool HasItem(const std::string& key) {
        sqlite3_bind_text(m_stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const bool has = sqlite3_step(m_stmt) == SQLITE_ROW && sqlite3_column_int(m_stmt, 0) != 0;
        sqlite3_reset(m_stmt);
        return has;
    }

    sqlite3_stmt* get() const { return m_stmt; }

private:
    void Bind(int index, const std::string& value) {
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, int value) { sqlite3_bind_int(m_stmt, index, value); }

    sqlite3_stmt* m_stmt = nullptr;
};

std::string PartNumber(int n) {
    return "PN-" + std::to_string(100000 + n);
}
std::string SymbolName(int n) {
    return "SYM_" + std::to_string(n % kSymbols);
}

// Library is the generated central library, its partition and the search database, in a temporary
// folder made once and removed at exit.
class Library {
public:
    Library() {
        std::string pattern = (boost::filesystem::temp_directory_path() / "ffs-parts-bench-XXXXXX").string();
        if (::mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_libraryFile = m_folder + "/library.db";
        m_partsFile = m_folder + "/Bench.pdb";
        m_searchFile = m_folder + "/search.db";
        const int create = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        {
            Database library(m_libraryFile, create);
            Database parts(m_partsFile, create);
            library.Exec(ffstest::kCentralLibrarySchema);
            library.Exec(kLibraryRows);
            parts.Exec(ffstest::kPartsDatabaseSchema);
            library.Exec("BEGIN");
            parts.Exec("BEGIN");
            Statement libPart(library.get(), "INSERT INTO lib_parts VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            Statement libCell(library.get(), "INSERT INTO lib_part_cells VALUES(?1, ?2, ?3)");
            Statement libSymbol(library.get(), "INSERT INTO lib_part_symbols VALUES(?1, ?2, ?3)");
            Statement libModel(library.get(), "INSERT INTO lib_part_models VALUES(?1, ?2, ?3)");
            Statement libBlock(library.get(), "INSERT INTO lib_part_reuse_blocks VALUES(?1, ?2, ?3)");
            Statement part(
                parts.get(),
                "INSERT INTO pdb_parts VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
            Statement alternate(parts.get(), "INSERT INTO pdb_alternate_cells VALUES(?1, ?2, ?3)");
            Statement gate(parts.get(), "INSERT INTO pdb_gates VALUES(?1, ?2, ?3)");
            Statement symbolGate(parts.get(), "INSERT INTO pdb_symbol_gates VALUES(?1, ?2, ?3, ?4)");
            Statement pin(parts.get(), "INSERT INTO pdb_pins VALUES(?1, ?2, ?3, ?4)");
            Statement property(parts.get(), "INSERT INTO pdb_properties VALUES(?1, ?2, ?3, ?4, ?5)");
            static const char* const kPinTypes[] = {"IN", "OUT", "BI", "PWR"};
            for (int n = 0; n < kParts; ++n) {
                const std::string number = PartNumber(n);
                const std::string symbol = SymbolName(n);
                libPart.Run(number, "Label " + std::to_string(n), "Part " + std::to_string(n),
                            std::string("Discrete"), "Generated part number " + std::to_string(n), n);
                libCell.Run(number, 0, "CELL_" + std::to_string(n % 300));
                libSymbol.Run(number, 0, symbol);
                libSymbol.Run(number, 1, SymbolName(n + 7));
                if (n % 4 == 0) libModel.Run(number, 0, "MODEL_" + std::to_string(n % 50));
                if (n % 10 == 0) libBlock.Run(number, 0, "RB_" + std::to_string(n % 20));
                part.Run(n + 1, number, symbol, "TOP_" + std::to_string(n % 300),
                         "BOT_" + std::to_string(n % 300), std::string("U"), 10 + n % 90, n % 5, 1, 1, 1, 1,
                         1);
                alternate.Run(number, 0, "ALT_" + std::to_string(n % 300));
                gate.Run(number, 0, std::string("A"));
                gate.Run(number, 1, std::string("B"));
                symbolGate.Run(number, 0, symbol, std::string("A"));
                for (int p = 0; p < 8; ++p)
                    pin.Run(number, p, std::to_string(p + 1), std::string(kPinTypes[p % 4]));
                property.Run(number, 0, std::string("Value"), std::to_string(n % 1000) + "k", 0);
                property.Run(number, 1, std::string("Tolerance"), std::string("1%"), 0);
                property.Run(number, 2, std::string("Manufacturer"), "Maker " + std::to_string(n % 40), 0);
                property.Run(number, 3, std::string("Package"), "PKG" + std::to_string(n % 12), 0);
            }
            library.Exec("COMMIT");
            parts.Exec("COMMIT");
        }
        Database search(m_searchFile, create);
        search.Exec(std::string("CREATE TABLE ") + kTable + "(Partition TEXT, Symbol TEXT, Extension TEXT)");
        search.Exec("BEGIN");
        Statement row(search.get(), (std::string("INSERT INTO ") + kTable + " VALUES(?1, ?2, ?3)").c_str());
        for (int n = 0; n < kSymbols; ++n) {
            row.Run(std::string("Symbols"), SymbolName(n), std::string(".1"));
            if (n % 3 == 0) row.Run(std::string("Symbols"), SymbolName(n), std::string(".2"));
        }
        search.Exec("COMMIT");
    }
    ~Library() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_folder, ignored);
    }

    std::string m_folder, m_libraryFile, m_partsFile, m_searchFile;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

// The provider's search: GetFirst, then GetNext with a fresh row per part until the last.
void BM_ProviderSearch(benchmark::State& state) {
    const Library& library = TheLibrary();
    FreeFormSearch::SymbolNamesCache::PurgeCache();
    const ffstest::TestSettings settings;
    CPdbDataProvider provider("Parts", settings, library.m_searchFile, library.m_libraryFile, kTable, "Main");
    if (provider.GetDSNames().count(kPartition) == 0) {
        state.SkipWithError("the generated partition is not registered");
        return;
    }
    ffstest::RecordingObserver observer;
    std::int64_t parts = 0;
    for (auto _ : state) {
        if (!provider.GetFirst(observer, kPartition)) {
            state.SkipWithError("GetFirst failed");
            return;
        }
        bool more = true;
        while (more) {
            SearchPlugin::CRow row;
            more = provider.GetNext(row);
            benchmark::DoNotOptimize(row.size());
            ++parts;
        }
    }
    if (parts != static_cast<std::int64_t>(state.iterations()) * kParts)
        state.SkipWithError("parts were missed");
    state.counters["parts/s"] = benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Anchor: the same statements over the same files with the SQLite C API alone. Per search it opens
// the parts database and prepares its statements; per part it runs each query once, as the row
// assembly does (one run per scalar datum; the library lists once for the test and once for the
// names when present), and copies every text out. With argument 1 the whole search runs inside one
// read transaction per file, which shows what the per-statement file locking costs.
void BM_SqliteAnchor(benchmark::State& state) {
    const Library& library = TheLibrary();
    const bool oneTransaction = state.range(0) != 0;
    const int readOnly = SQLITE_OPEN_READONLY;
    Database libraryDb(library.m_libraryFile, readOnly);
    Statement libScalar(libraryDb.get(), kLibraryScalarSql);
    std::vector<std::unique_ptr<Statement>> libLists;
    for (const char* sql : kLibraryListSql)
        libLists.push_back(std::make_unique<Statement>(libraryDb.get(), sql));
    std::string sink;
    std::int64_t parts = 0;
    for (auto _ : state) {
        Database partsDb(library.m_partsFile, readOnly);
        Statement numbers(partsDb.get(), kPartNumbersSql);
        Statement scalar(partsDb.get(), kPartsScalarSql);
        std::vector<std::unique_ptr<Statement>> lists;
        for (const char* sql : kPartsListSql)
            lists.push_back(std::make_unique<Statement>(partsDb.get(), sql));
        if (oneTransaction) {
            libraryDb.Exec("BEGIN");
            partsDb.Exec("BEGIN");
        }
        std::vector<std::string> partNumbers;
        while (sqlite3_step(numbers.get()) == SQLITE_ROW)
            partNumbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(numbers.get(), 0)));
        for (const std::string& number : partNumbers) {
            for (int i = 0; i < 6; ++i)
                libScalar.Read(number, sink);  // selection, label, name, type, description, timestamp
            for (int i = 0; i < 6; ++i) scalar.Read(number, sink);  // one run per parts database datum
            for (auto& list : lists) list->Read(number, sink);
            for (size_t i = 0; i < 3; ++i)  // cells, symbols, models: test, then the names
                if (libLists[i]->HasItem(number)) libLists[i]->Read(number, sink);
            libLists[3]->Read(number, sink);  // reuse blocks
            benchmark::DoNotOptimize(sink.data());
            ++parts;
        }
        if (oneTransaction) {
            partsDb.Exec("COMMIT");
            libraryDb.Exec("COMMIT");
        }
    }
    state.counters["parts/s"] = benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SqliteAnchor)
    ->ArgName("one_transaction")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
