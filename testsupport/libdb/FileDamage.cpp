/*
 * Damages or alters database files for tests, either by overwriting raw bytes or by running SQL
 * that changes the schema. ZeroTableRoot joins the two worlds: it asks SQLite where a table
 * starts, closes the connection and hands that byte range to FillBytes. The schema changes build a
 * script, with names passed through Quoted, and run it with MakeSqliteFile on the existing file.
 * FolderListing takes a snapshot of a folder that can be compared with another one.
 */
#include "testsupport/libdb/FileDamage.h"

#include <sqlite3.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

namespace ffstest {
namespace {

// Names cannot be bound as parameters in DROP or CREATE, so they go into the script as quoted
// identifiers. An inner quote is doubled: a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

void TruncateFile(const std::string& path, std::uintmax_t size) {
    boost::system::error_code error;
    boost::filesystem::resize_file(path, size, error);
    if (error) throw std::runtime_error("cannot truncate " + path + ": " + error.message());
}

void FillBytes(const std::string& path, std::uintmax_t offset, std::uintmax_t count, unsigned char byte) {
    boost::system::error_code error;
    const std::uintmax_t size = boost::filesystem::file_size(path, error);
    if (error) throw std::runtime_error("cannot read the size of " + path + ": " + error.message());
    // This return also keeps the unsigned subtraction below from wrapping around.
    if (offset >= size) return;
    // The range is cut at the end of the file, so filling never makes it grow: with size 100,
    // offset 90 and count 50, 10 bytes are written.
    if (count > size - offset) count = size - offset;
    // Opening for both reading and writing keeps the existing bytes; std::ios::out alone would
    // empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    const std::vector<char> bytes(count, static_cast<char>(byte));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void ZeroTableRoot(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    sqlite3_int64 root = 0, pageSize = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                           "WHERE type = 'table' AND name = ?1",
                           -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(query, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        root = sqlite3_column_int64(query, 0);
        pageSize = sqlite3_column_int64(query, 1);
    }
    // The statement is finalized before the close, because sqlite3_close refuses a connection with
    // open statements. Both calls accept null, so a chain that stopped early needs no separate
    // path.
    sqlite3_finalize(query);
    sqlite3_close(db);
    // Page 1 holds the schema table itself, so an ordinary table has its root at page 2 or later;
    // 0 means that no row was found or that the table has no page of its own.
    if (root < 2 || pageSize <= 0) throw std::runtime_error("no table " + table + " in " + path);
    // Pages are numbered from 1: root 3 with pages of 4096 bytes starts at offset 8192.
    FillBytes(path, static_cast<std::uintmax_t>((root - 1) * pageSize), static_cast<std::uintmax_t>(pageSize),
              0);
}

namespace {

// Columns gives the column names of `table`, each quoted as an SQL identifier.
std::vector<std::string> Columns(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    std::vector<std::string> columns;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(query, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW)
            columns.push_back(Quoted(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    if (columns.empty()) throw std::runtime_error("no table " + table + " in " + path);
    return columns;
}

// With an empty `each` the items themselves are joined; otherwise `each` is repeated once per
// item, so three columns and "x" give "x, x, x".
std::string Joined(const std::vector<std::string>& items, const std::string& each) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + (each.empty() ? item : each);
    return text;
}

}  // namespace

void ReplaceTableWithEndlessView(const std::string& path, const std::string& table) {
    // The columns must be read before the script runs, since it drops the table they come from.
    const std::vector<std::string> columns = Columns(path, table);
    // The view keeps the table's name and column names, and each column shows the counter x. The
    // recursion has no end condition, so a reader gets rows 1, 2, 3 and onwards until it stops by
    // itself. Creating the view does not run the query.
    MakeSqliteFile(path, "DROP TABLE " + Quoted(table) + "; CREATE VIEW " + Quoted(table) + "(" +
                             Joined(columns, "") +
                             ") AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT " +
                             Joined(columns, "x") + " FROM r;");
}

void ReplaceTableWithVirtualTable(const std::string& path, const std::string& table) {
    const std::vector<std::string> columns = Columns(path, table);
    // This needs an SQLite built with FTS5; without it the script fails and MakeSqliteFile throws.
    MakeSqliteFile(path, "DROP TABLE " + Quoted(table) + "; CREATE VIRTUAL TABLE " + Quoted(table) +
                             " USING fts5(" + Joined(columns, "") + ");");
}

void AddTrigger(const std::string& path, const std::string& table) {
    // The trigger's body changes nothing; what matters is its entry in the schema. Its name
    // derives from the table, so a second call for the same table throws.
    MakeSqliteFile(path, "CREATE TRIGGER " + Quoted(table + "_trigger") + " AFTER INSERT ON " +
                             Quoted(table) + " BEGIN SELECT 1; END;");
}

void SetWalMode(const std::string& path) {
    // WAL mode is stored in the database file, so it outlasts this connection.
    MakeSqliteFile(path, "PRAGMA journal_mode = WAL;");
}

std::map<std::string, std::string> FolderListing(const std::string& folder) {
    namespace fs = boost::filesystem;
    std::map<std::string, std::string> listing;
    // The extra 1 skips the separator, so `folder` must not end in one: "/tmp/a" turns
    // "/tmp/a/b.db" into "b.db", while "/tmp/a/" would lose the "b" too.
    const std::size_t prefix = folder.size() + 1;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        // symlink_status describes a link itself instead of its target, so a dangling link is
        // listed too.
        const fs::file_status status = it->symlink_status();
        const std::string name = it->path().string().substr(prefix);
        switch (status.type()) {
            case fs::regular_file:
                listing[name] = "file " + ReadFile(it->path().string());
                break;
            case fs::directory_file:
                listing[name] = "folder";
                break;
            case fs::symlink_file:
                listing[name] = "link " + fs::read_symlink(it->path()).string();
                break;
            default:
                listing[name] = "other " + std::to_string(static_cast<int>(status.type()));
                break;
        }
    }
    return listing;
}

}  // namespace ffstest
