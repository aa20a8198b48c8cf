/*
 * Runs an SQL script on a database file and turns a failed open or script into an exception.
 */
#include "testsupport/SqliteFile.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ffstest {

void MakeSqliteFile(const std::string& path, const std::string& script) {
    sqlite3* db = nullptr;
    // An existing file is kept, and the script then works on its contents.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path + ": " + message);
    }
    char* error = nullptr;
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error("script failed on " + path + ": " + message);
    }
    sqlite3_close(db);
}

}  // namespace ffstest
