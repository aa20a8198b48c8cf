#pragma once

#include <memory>
#include <string>

#include <ffsearch/host/PlatformApi.h>

struct sqlite3;
struct sqlite3_stmt;
namespace ffsplatform {
class ServerConnection;
class ServerRows;
}  // namespace ffsplatform

/// CppSQLite3Exception is the search database library's exception: an SQLite result code and a
/// message.
class FFS_PLATFORM_API CppSQLite3Exception {
public:
    /// Makes the exception of SQLite result code `errorCode` with `message`.
    CppSQLite3Exception(int errorCode, std::string message);
    virtual ~CppSQLite3Exception();
    /// errorCode gives the SQLite result code.
    int errorCode() const { return m_errorCode; }
    /// errorMessage gives the message, valid as long as the exception.
    const char* errorMessage() const { return m_message.c_str(); }

private:
    int m_errorCode;
    std::string m_message;
};

/// CppSQLite3Query is the result of a query, positioned on a row until eof(). Move-only; it owns its
/// statement, or its rows on a server. Errors while stepping throw CppSQLite3Exception.
class FFS_PLATFORM_API CppSQLite3Query {
public:
    /// Makes a query that is at eof and owns nothing.
    CppSQLite3Query();
    /// Takes over `statement` of connection `db`, positioned on a row unless `eof`.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof);
    /// Takes over the rows of a query on a server, positioned on the first one unless at their end.
    explicit CppSQLite3Query(std::unique_ptr<ffsplatform::ServerRows> rows);
    /// Takes the statement of `other`, which is left at eof.
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    /// Finalises the own statement and takes that of `other`, which is left at eof.
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();

    /// eof tells whether the query has no current row.
    bool eof() const { return m_eof; }
    /// nextRow steps to the next row, or to eof. Throws CppSQLite3Exception on a database error.
    void nextRow();
    /// numFields gives the number of columns of the result.
    int numFields() const;
    /// fieldIsNull and fieldValue throw CppSQLite3Exception for a field out of range or past eof.
    bool fieldIsNull(int field) const;
    /// fieldValue gives the field's text, the empty text for NULL; valid until the next nextRow.
    const char* fieldValue(int field) const;
    /// fieldTexts sets texts[i], for each field i below `count`, to the field's text as fieldValue
    /// gives it, or to null when the field is NULL: a whole row with one check. Throws as fieldValue
    /// does; REQUIRES: `texts` has room for `count` pointers.
    void fieldTexts(int count, const char** texts) const;
    /// finalize releases the statement; the query is then at eof.
    void finalize();

private:
    void CheckField(int field) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::unique_ptr<ffsplatform::ServerRows> m_server;
    bool m_eof = true;
};

/// CppSQLite3DB is a read-only connection to a search database, open or not: an SQLite file, or a
/// database on a PostgreSQL server. Not thread-safe: one thread at a time uses the object and its
/// queries. A query may outlive the object that made it.
class FFS_PLATFORM_API CppSQLite3DB {
public:
    /// Makes a connection object with no database open.
    CppSQLite3DB();
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    /// open opens `path` with ffsplatform::OpenReadOnlyDatabase: read-only, with its defensive
    /// settings and bounds; it never creates a file. A `path` that names a server (a postgresql:// URI
    /// or a library descriptor file) opens a read-only session there instead; each query then reads
    /// one snapshot, in batches. Throws CppSQLite3Exception when the file does not open as an SQLite
    /// database or the server cannot be reached; the message names the server, never a password.
    void open(const char* path);
    /// close closes the database; nothing happens when none is open.
    void close();
    /// isOpen tells whether a database is open.
    bool isOpen() const { return m_db != nullptr || m_server != nullptr; }
    /// execQuery prepares and runs `sql`, positioned on its first row. Throws CppSQLite3Exception,
    /// also when no database is open.
    CppSQLite3Query execQuery(const char* sql);

private:
    sqlite3* m_db = nullptr;
    std::shared_ptr<ffsplatform::ServerConnection> m_server;
    std::string m_openError;  ///< why the last open failed, for the queries that follow
};
