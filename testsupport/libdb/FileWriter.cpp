/*
 * Runs SQL on an SQLite file through one connection, opened in the constructor and closed in the
 * destructor. A failed open throws, while a failing statement only gives its result code.
 */
#include "testsupport/libdb/FileWriter.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ffstest {

FileWriter::FileWriter(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // SQLite can give a handle even when opening fails, and no destructor runs after a
        // throwing constructor.
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open " + path + " for writing: " + message);
    }
}

FileWriter::~FileWriter() {
    sqlite3_close_v2(m_db);
}

int FileWriter::Exec(const std::string& sql) {
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}

int FileWriter::Write(const std::string& sql) {
    int result = Exec("BEGIN IMMEDIATE");
    if (result != SQLITE_OK) return result;
    if ((result = Exec(sql)) == SQLITE_OK && (result = Exec("COMMIT")) == SQLITE_OK) return SQLITE_OK;
    Exec("ROLLBACK");
    return result;
}

}  // namespace ffstest
