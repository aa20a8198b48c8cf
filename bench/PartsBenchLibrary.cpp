/*
 * Generates a small central library as three SQLite files, so that benchmarks have input of any
 * size. Each file is one SQL script, put together from shared text fragments and executed whole on
 * a new database. Rows are computed inside SQLite from a counter n, and the part number derived
 * from n links a part's rows across tables and files. Nothing is random, so equal arguments give
 * equal rows.
 */
#include "PartsBenchLibrary.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "testsupport/libdb/LibrarySchemas.h"

namespace ffsbench {

namespace {

// The message is copied before the close, because sqlite3_errmsg's text belongs to the connection.
// The throw comes last, so that a failure leaks neither the handle nor the error text.
void Run(const std::string& file, const std::string& sql) {
    std::remove(file.c_str());
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* error = nullptr;
    if (result == SQLITE_OK) result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : (db != nullptr ? sqlite3_errmsg(db) : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    if (result != SQLITE_OK) throw std::runtime_error("cannot write " + file + ": " + message);
}

}  // namespace

void MakePartsBenchLibrary(const std::string& folder, int parts, int symbolPartitions) {
    // Rows come from a counting query, so that even a million parts write in seconds.
    const std::string n = std::to_string(parts);
    // Yields 0 to parts-1: for 3 parts, n is 0, 1, 2. The first row doesn't depend on the limit,
    // so 0 parts still gives one row. A WITH clause serves a single statement, hence its
    // repetition before each INSERT.
    const std::string count =
        "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM c WHERE n+1<" + n + ") ";
    // The parentheses matter, as || binds tighter than + in SQLite. n=42 gives PN-100042.
    const std::string number = "'PN-'||(100000+n)";
    // One transaction spans all inserts, so each script must end with COMMIT. Without a journal a
    // failed script can't be rolled back.
    const std::string fast = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;\n";

    // Part 1995 gets SYM_1995 and, for k=1, SYM_2 (2002 % 2000).
    Run(folder + "/Lib.clb",
        std::string(ffstest::kCentralLibrarySchema) + fast +
            "INSERT INTO lib_schemes VALUES(1, 'Main', 1);"
            "INSERT INTO lib_partitions VALUES(1, 'Bench', 7, 'Bench.pdb', 'Bench.pdb');"
            "INSERT INTO lib_scheme_partitions VALUES(1, 0, 1);" +
            count + "INSERT INTO lib_parts SELECT " + number +
            ", 'Label '||n, 'Part '||n, 'Discrete', 'Generated part number '||n, n FROM c;" + count +
            "INSERT INTO lib_part_cells SELECT " + number + ", 0, 'CELL_'||(n%300) FROM c;" + count +
            "INSERT INTO lib_part_symbols SELECT " + number +
            ", k, 'SYM_'||((n+7*k)%2000) FROM c, (SELECT 0 AS k UNION ALL SELECT 1);" + count +
            "INSERT INTO lib_part_models SELECT " + number + ", 0, 'MODEL_'||(n%50) FROM c WHERE n%4=0;" +
            count + "INSERT INTO lib_part_reuse_blocks SELECT " + number +
            ", 0, 'RB_'||(n%20) FROM c WHERE n%10=0;" + "COMMIT;");

    // The pins statement appends p to the counter's WITH list, so its text must directly follow
    // count.
    Run(folder + "/Bench.pdb",
        std::string(ffstest::kPartsDatabaseSchema) + fast + count + "INSERT INTO pdb_parts SELECT n+1, " +
            number +
            ", 'SYM_'||(n%2000), 'TOP_'||(n%300), 'BOT_'||(n%300), 'U', 10+n%90, n%5, 1, 1, 1, 1, 1 FROM c;" +
            count + "INSERT INTO pdb_alternate_cells SELECT " + number + ", 0, 'ALT_'||(n%300) FROM c;" +
            count + "INSERT INTO pdb_gates SELECT " + number +
            ", k, CASE k WHEN 0 THEN 'A' ELSE 'B' END FROM c, (SELECT 0 AS k UNION ALL SELECT 1);" + count +
            "INSERT INTO pdb_symbol_gates SELECT " + number + ", 0, 'SYM_'||(n%2000), 'A' FROM c;" + count +
            ", p(k) AS (SELECT 0 UNION ALL SELECT k+1 FROM p WHERE k<7) INSERT INTO pdb_pins SELECT " +
            number +
            ", k, k+1, CASE k%4 WHEN 0 THEN 'IN' WHEN 1 THEN 'OUT' WHEN 2 THEN 'BI' ELSE 'PWR' END FROM c, "
            "p;" +
            count + "INSERT INTO pdb_properties SELECT " + number + ", 0, 'Value', (n%1000)||'k', 0 FROM c;" +
            count + "INSERT INTO pdb_properties SELECT " + number + ", 1, 'Tolerance', '1%', 0 FROM c;" +
            count + "INSERT INTO pdb_properties SELECT " + number +
            ", 2, 'Manufacturer', 'Maker '||(n%40), 0 FROM c;" + count +
            "INSERT INTO pdb_properties SELECT " + number + ", 3, 'Package', 'PKG'||(n%12), 0 FROM c;" +
            "COMMIT;");

    // Each name has extension .1, every third also .2; names in turn over the partitions.
    const std::string partitions = std::to_string(symbolPartitions < 1 ? 1 : symbolPartitions);
    // With 50 partitions, n=53 gives only Sym3, SYM_53, .1, while n=54 gives both extensions in
    // Sym4.
    Run(folder + "/search.db", fast +
                                   "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);" +
                                   count + "INSERT INTO SymbolNames SELECT 'Sym'||(n%" + partitions +
                                   "), 'SYM_'||n, e FROM c, (SELECT '.1' AS e UNION ALL SELECT '.2') "
                                   "WHERE e='.1' OR n%3=0 ORDER BY n, e;"
                                   "COMMIT;");
}

}  // namespace ffsbench
