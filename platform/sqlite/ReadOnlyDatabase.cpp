#include <sqlite3.h>

#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace ffsplatform {
namespace {

bool Fail(sqlite3* db, std::string* error, const char* what) {
    if (error != nullptr) *error = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    return false;
}

bool Harden(sqlite3* db, std::string* error) {
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return Fail(db, error, "defensive mode");
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK)
        return Fail(db, error, "trusted schema");
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr) != SQLITE_OK)
        return Fail(db, error, "fts3 tokenizer");
    // Reading sqlite_master makes a non-database file fail now rather than at the first query.
    if (sqlite3_exec(db,
                     "PRAGMA cell_size_check=ON; PRAGMA query_only=ON; SELECT count(*) FROM sqlite_master;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(db, error, "open");
    return true;
}

}  // namespace

sqlite3* OpenReadOnlyDatabase(const std::string& path, std::string* error) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        if (error != nullptr) *error = "no database path";
        return nullptr;
    }
    // This SQLite may read names that begin with "file:" as URIs; such a name is a relative path
    // here, so it gets "./" before it and stays the file it names.
    const std::string name = path.compare(0, 5, "file:") == 0 ? "./" + path : path;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK || !Harden(db, error)) {
        if (db != nullptr && error != nullptr && error->empty()) *error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace ffsplatform
