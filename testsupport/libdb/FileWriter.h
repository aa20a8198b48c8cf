#pragma once

#include <string>

struct sqlite3;

namespace ffstest {

// FileWriter is a second, writing connection on an SQLite file, for tests of what the library
// database's readers let other users of the file do. It never waits for a lock: a statement that
// meets one gives SQLITE_BUSY at once. Owns its connection; one thread at a time.
class FileWriter final {
public:
    // Opens `path` for reading and writing; throws std::runtime_error when it cannot.
    explicit FileWriter(const std::string& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Exec runs `sql` and gives SQLite's result code (SQLITE_OK, SQLITE_BUSY, ...).
    int Exec(const std::string& sql);
    // Write runs `sql` in one transaction: BEGIN IMMEDIATE, `sql`, COMMIT. Gives the first result
    // that is not SQLITE_OK, after rolling the transaction back, or SQLITE_OK.
    int Write(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

}  // namespace ffstest
