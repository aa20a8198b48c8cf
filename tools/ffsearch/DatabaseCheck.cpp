#include "tools/ffsearch/DatabaseCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pg/ServerLocation.h"
#include "tools/ffsearch/FileSchemas.h"
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/search/SQLStaticTools.h>
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace ffsearch {
namespace {

struct SCloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using CDatabase = std::unique_ptr<sqlite3, SCloseDatabase>;

struct SFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using CStatement = std::unique_ptr<sqlite3_stmt, SFinalize>;

// Query prepares `sql` with its first parameter bound to `text` (when given); null on a failure.
CStatement Query(sqlite3* db, const char* sql, const char* text = nullptr) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return CStatement();
    CStatement owned(statement);
    if (text != nullptr && sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return CStatement();
    return owned;
}

std::string Column(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
}

// SSchemaTable is one table of a file's schema: its name and its columns.
struct SSchemaTable {
    std::string name;
    std::vector<std::string> columns;
};

// SKind is what a file of one kind must hold: the marker and the tables of its schema.
struct SKind {
    std::string markerTable;
    std::string partsTable;  // read whole to find damage where a search would meet it
    std::string markerKind;
    int markerVersion = 0;
    std::vector<SSchemaTable> tables;
    std::vector<std::string> optionalTables;
};

std::vector<std::string> TableColumns(sqlite3* db, const std::string& table) {
    std::vector<std::string> columns;
    const CStatement statement = Query(db, "SELECT name FROM pragma_table_info(?1)", table.c_str());
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        columns.push_back(Column(statement.get(), 0));
    return columns;
}

// LoadKind reads the embedded schema into a memory database and takes its tables and marker row,
// so that the check follows the schema files wherever they change.
SKind LoadKind(const char* schema, const char* markerTable, const char* partsTable,
               const char* optionalTable) {
    SKind kind;
    kind.markerTable = markerTable;
    kind.partsTable = partsTable;
    if (optionalTable != nullptr) kind.optionalTables.push_back(optionalTable);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
    const CDatabase db(raw);
    if (!db || sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return kind;
    CStatement tables = Query(db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
    while (tables && sqlite3_step(tables.get()) == SQLITE_ROW) {
        SSchemaTable table{Column(tables.get(), 0), {}};
        table.columns = TableColumns(db.get(), table.name);
        kind.tables.push_back(std::move(table));
    }
    const std::string marker = "SELECT kind, version FROM " + kind.markerTable;
    const CStatement row = Query(db.get(), marker.c_str());
    if (row && sqlite3_step(row.get()) == SQLITE_ROW) {
        kind.markerKind = Column(row.get(), 0);
        kind.markerVersion = sqlite3_column_int(row.get(), 1);
    }
    return kind;
}

const SKind& Kind(EDatabaseKind kind) {
    static const SKind library = LoadKind(kCentralLibrarySchema, "lib_format", "lib_parts", "property_rules");
    static const SKind parts = LoadKind(kPartsDatabaseSchema, "pdb_format", "pdb_parts", nullptr);
    return kind == EDatabaseKind::CentralLibrary ? library : parts;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// OpenChecked opens a readable regular file as an SQLite database, else adds why it cannot.
// The file is looked at by itself only when it does not open, to say why: the one open is SQLite's.
CDatabase OpenChecked(const std::string& path, const std::string& subject, CFindings& findings) {
    std::string error;
    CDatabase db(ffsplatform::OpenReadOnlyDatabase(path, &error));
    if (!db) AddOpenFailure(path, subject, error, findings);
    return db;
}

}  // namespace

bool LoadLibraryServer(CLibServer& server, const std::string& path, std::string& cause) {
    cause.clear();
    // A library on a server has no file to open here; the platform logs why it does not load.
    if (ffsplatform::IsServerLocation(path)) return server.Init() == 0 && server.Load(path.c_str(), 1) == 0;
    sqlite3* db = ffsplatform::OpenReadOnlyDatabase(path, &cause);
    if (db == nullptr) return false;
    ffsplatform::ParkDatabase(path, db);
    return server.Init() == 0 && server.Load(path.c_str(), 1) == 0;
}

bool IsInUse(const std::string& error) {
    // The platform gives SQLite's own failures as "open: ..." or "cannot open: ...", and says the
    // causes of another process's use of a file in words of its own.
    return !error.empty() && error.compare(0, 5, "open:") != 0 && error.compare(0, 12, "cannot open:") != 0;
}

void AddOpenFailure(const std::string& path, const std::string& subject, const std::string& error,
                    CFindings& findings) {
    std::string reason;
    if (!CheckReadableFile(path, reason))
        findings.push_back({SFinding::ESeverity::Error, path, 0, subject + " is " + reason});
    else if (!IsInUse(error))
        findings.push_back(
            {SFinding::ESeverity::Error, path, 0, subject + " is not an SQLite database (" + error + ")"});
    else
        findings.push_back({SFinding::ESeverity::Error, path, 0, subject + " cannot be read: " + error});
}

namespace {

// CheckTable adds an error when `table` is missing from the file, is no table, or lacks a column
// of `columns`; the names compare as SQLite compares them, ignoring ASCII letter case.
bool CheckTable(sqlite3* db, const std::string& table, const std::vector<std::string>& columns, bool optional,
                const std::string& path, const std::string& subject, CFindings& findings) {
    const auto add = [&](const std::string& problem) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, subject + " has another shape: " + problem});
        return false;
    };
    const CStatement type = Query(
        db, "SELECT type FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')",
        table.c_str());
    if (!type) return add("its schema cannot be read (" + std::string(sqlite3_errmsg(db)) + ")");
    if (sqlite3_step(type.get()) != SQLITE_ROW) return optional || add("no table " + Quoted(table));
    if (Column(type.get(), 0) != "table") return add(Quoted(table) + " is a view, not a table");
    // A virtual table has no rows of its own to check; it stands where the format has a table.
    const std::string sql =
        "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND sql LIKE 'CREATE VIRTUAL%'";
    const CStatement isVirtual = Query(db, sql.c_str(), table.c_str());
    if (isVirtual && sqlite3_step(isVirtual.get()) == SQLITE_ROW)
        return add(Quoted(table) + " is a virtual table");
    // The files are read, never written, so a trigger does nothing for them; the platform's reading
    // refuses a table that carries one.
    const CStatement trigger = Query(db,
                                     "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = "
                                     "?1 COLLATE NOCASE ORDER BY name",
                                     table.c_str());
    if (trigger && sqlite3_step(trigger.get()) == SQLITE_ROW)
        return add("table " + Quoted(table) + " has a trigger (" + Quoted(Column(trigger.get(), 0)) +
                   "), which the format does not allow");
    const std::vector<std::string> present = TableColumns(db, table);
    bool complete = true;
    for (const std::string& column : columns) {
        bool found = false;
        for (const std::string& name : present)
            found = found || sqlite3_stricmp(name.c_str(), column.c_str()) == 0;
        if (!found) complete = add("table " + Quoted(table) + " has no column " + Quoted(column));
    }
    return complete;
}

// CheckReads reads the pages of the file (`thorough`) or the rows of `table`; a damaged page or
// another read error is an error.
bool CheckReads(sqlite3* db, bool thorough, const std::string& table, const std::string& path,
                const std::string& subject, CFindings& findings) {
    // NOT INDEXED: a count would otherwise read a smaller index and miss the table's own pages.
    const std::string sql =
        thorough ? "PRAGMA quick_check(1)" : "SELECT count(*) FROM \"" + table + "\" NOT INDEXED";
    const CStatement statement = Query(db, sql.c_str());
    const int step = statement ? sqlite3_step(statement.get()) : SQLITE_ERROR;
    std::string problem;
    if (step != SQLITE_ROW)
        problem = sqlite3_errmsg(db);
    else if (thorough && Column(statement.get(), 0) != "ok")
        problem = Column(statement.get(), 0);
    if (problem.empty()) return true;
    findings.push_back({SFinding::ESeverity::Error, path, 0, subject + " is damaged (" + problem + ")"});
    return false;
}

}  // namespace

bool CheckReadableFile(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = errno == ENOENT || errno == ENOTDIR ? "missing" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
        return false;
    }
    // The file is regular, so opening it cannot block; O_NONBLOCK guards against a swap since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == EACCES ? "not readable (permission denied)" : std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool CheckDatabaseShape(const std::string& path, EDatabaseKind kind, const std::string& subject,
                        bool thorough, CFindings& findings, bool park) {
    CDatabase db = OpenChecked(path, subject, findings);
    const bool sound = db && CheckOpenDatabaseShape(db.get(), path, kind, subject, thorough, findings);
    if (sound && park) ffsplatform::ParkDatabase(path, db.release());
    return sound;
}

bool CheckOpenDatabaseShape(sqlite3* db, const std::string& path, EDatabaseKind kind,
                            const std::string& subject, bool thorough, CFindings& findings) {
    const SKind& expected = Kind(kind);
    bool usable = true;
    for (const SSchemaTable& table : expected.tables) {
        const bool optional = std::find(expected.optionalTables.begin(), expected.optionalTables.end(),
                                        table.name) != expected.optionalTables.end();
        usable = CheckTable(db, table.name, table.columns, optional, path, subject, findings) && usable;
    }
    if (!usable) return false;

    const std::string markerSql = "SELECT kind, version FROM " + expected.markerTable;
    const CStatement marker = Query(db, markerSql.c_str());
    std::string found;
    while (marker && sqlite3_step(marker.get()) == SQLITE_ROW) {
        if (Column(marker.get(), 0) == expected.markerKind &&
            sqlite3_column_int(marker.get(), 1) == expected.markerVersion)
            return CheckReads(db, thorough, expected.partsTable, path, subject, findings);
        if (found.empty())
            found =
                " (it says " + Quoted(Column(marker.get(), 0)) + " version " + Column(marker.get(), 1) + ")";
    }
    findings.push_back({SFinding::ESeverity::Error, path, 0,
                        subject + " has another format: its marker is not " + Quoted(expected.markerKind) +
                            " version " + std::to_string(expected.markerVersion) + found});
    return false;
}

bool CheckSearchDatabase(const std::string& path, const std::string& table, CFindings& findings,
                         FreeFormSearch::SymbolNamesMap* symbols) {
    const std::string subject = "the search database";
    if (ffsplatform::IsServerLocation(path)) {
        // The server's table is read through the SQL layer, with the cache's query; a fault's text
        // names the server, never a password.
        try {
            const auto db = SearchPlugin::SQLStaticTools::InitDB(path, false);
            CppSQLite3Query rows = db->execQuery(("SELECT Partition, Symbol, Extension FROM " +
                                                  SearchPlugin::SQLStaticToolsBase::DecorateTable(table))
                                                     .c_str());
            const char* fields[3];
            for (; !rows.eof(); rows.nextRow()) {
                rows.fieldTexts(3, fields);
                // Rows without a partition are skipped, as the symbol names cache skips them.
                if (symbols == nullptr || fields[0] == nullptr) continue;
                (*symbols)[fields[0]][fields[1] ? fields[1] : ""].insert(fields[2] ? fields[2] : "");
            }
            return true;
        } catch (const CppSQLite3Exception& error) {
            findings.push_back({SFinding::ESeverity::Error, path, 0,
                                subject + " cannot give the symbol names of table '" + table +
                                    "': " + error.errorMessage()});
        }
        return false;
    }
    const CDatabase db = OpenChecked(path, subject, findings);
    if (!db) return false;
    if (!CheckTable(db.get(), table, {"Partition", "Symbol", "Extension"}, false, path, subject, findings))
        return false;
    std::string quoted = "\"";
    for (const char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // Without a map to fill, counting the rows finds a table that cannot be read.
    const std::string sql =
        (symbols == nullptr ? "SELECT count(*) FROM " : "SELECT Partition, Symbol, Extension FROM ") + quoted;
    const CStatement rows = Query(db.get(), sql.c_str());
    int step = rows ? SQLITE_ROW : SQLITE_ERROR;
    while (rows && (step = sqlite3_step(rows.get())) == SQLITE_ROW) {
        // Rows without a partition are skipped, as the symbol names cache skips them.
        if (symbols == nullptr || sqlite3_column_type(rows.get(), 0) == SQLITE_NULL) continue;
        (*symbols)[Column(rows.get(), 0)][Column(rows.get(), 1)].insert(Column(rows.get(), 2));
    }
    if (step == SQLITE_DONE) return true;
    findings.push_back({SFinding::ESeverity::Error, path, 0,
                        subject + " cannot be read: " + std::string(sqlite3_errmsg(db.get()))});
    return false;
}

}  // namespace ffsearch
