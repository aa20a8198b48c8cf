#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>

struct sqlite3;
struct sqlite3_stmt;

// CppSQLite3Exception is the search database library's exception: an SQLite result code and a
// message.
class FFS_PLATFORM_API CppSQLite3Exception {
public:
    CppSQLite3Exception(int errorCode, std::string message);
    virtual ~CppSQLite3Exception();
    int errorCode() const { return m_errorCode; }
    const char* errorMessage() const { return m_message.c_str(); }

private:
    int m_errorCode;
    std::string m_message;
};

// CppSQLite3Query is the result of a query, positioned on a row until eof(). Move-only; it owns its
// statement. Errors while stepping throw CppSQLite3Exception.
class FFS_PLATFORM_API CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();

    bool eof() const { return m_eof; }
    void nextRow();
    int numFields() const;
    // fieldIsNull and fieldValue throw CppSQLite3Exception for a field out of range or past eof.
    bool fieldIsNull(int field) const;
    // fieldValue gives the field's text, the empty text for NULL; valid until the next nextRow.
    const char* fieldValue(int field) const;
    void finalize();

private:
    void CheckField(int field) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_eof = true;
};

// CppSQLite3DB is a read-only connection to a search database, open or not. Not thread-safe: one
// thread at a time uses the object and its queries. A query may outlive the object that made it.
class FFS_PLATFORM_API CppSQLite3DB {
public:
    CppSQLite3DB();
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // open opens `path` with ffsplatform::OpenReadOnlyDatabase: read-only, with its defensive
    // settings and bounds; it never creates a file. Throws CppSQLite3Exception when the file does not
    // open as an SQLite database.
    void open(const char* path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // execQuery prepares and runs `sql`, positioned on its first row. Throws CppSQLite3Exception,
    // also when no database is open.
    CppSQLite3Query execQuery(const char* sql);

private:
    sqlite3* m_db = nullptr;
    std::string m_openError;  // why the last open failed, for the queries that follow
};
