#include <sqlite3.h>

#include <utility>

#include "platform/pg/ServerConnection.h"
#include <ffsearch/host/search/CppSQLite3.h>
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace {

// Throws the connection's current error, for the result code `code` of the call that failed.
[[noreturn]] void ThrowError(sqlite3* db, int code) {
    throw CppSQLite3Exception(code, ffsplatform::ReadErrorMessage(db, code));
}

}  // namespace

CppSQLite3Exception::CppSQLite3Exception(int errorCode, std::string message)
    : m_errorCode(errorCode), m_message(std::move(message)) {}

CppSQLite3Exception::~CppSQLite3Exception() = default;

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof)
    : m_db(db), m_statement(statement), m_eof(eof) {}

CppSQLite3Query::CppSQLite3Query() = default;

CppSQLite3Query::CppSQLite3Query(std::unique_ptr<ffsplatform::ServerRows> rows)
    : m_server(std::move(rows)), m_eof(!m_server || m_server->AtEnd()) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_server(std::move(other.m_server)),
      m_eof(std::exchange(other.m_eof, true)) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_server = std::move(other.m_server);
        m_eof = std::exchange(other.m_eof, true);
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    finalize();
}

void CppSQLite3Query::nextRow() {
    if (m_server) {
        std::string error;
        if (!m_server->Next(&error)) {
            finalize();
            throw CppSQLite3Exception(SQLITE_IOERR, error);
        }
        m_eof = m_server->AtEnd();
        return;
    }
    if (m_statement == nullptr) throw CppSQLite3Exception(SQLITE_MISUSE, "query is finalized");
    // Stepping a finished statement would start it again.
    if (m_eof) return;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return;
    m_eof = true;
    if (result == SQLITE_DONE) return;
    const std::string message = ffsplatform::ReadErrorMessage(m_db, result);
    finalize();
    throw CppSQLite3Exception(result, message);
}

int CppSQLite3Query::numFields() const {
    if (m_server) return m_server->Fields();
    return m_statement != nullptr ? sqlite3_column_count(m_statement) : 0;
}

void CppSQLite3Query::CheckField(int field) const {
    if ((m_statement == nullptr && !m_server) || m_eof)
        throw CppSQLite3Exception(SQLITE_MISUSE, "query has no current row");
    if (field < 0 || field >= numFields()) throw CppSQLite3Exception(SQLITE_RANGE, "field index out of range");
}

bool CppSQLite3Query::fieldIsNull(int field) const {
    CheckField(field);
    if (m_server) return m_server->IsNull(field);
    return sqlite3_column_type(m_statement, field) == SQLITE_NULL;
}

const char* CppSQLite3Query::fieldValue(int field) const {
    CheckField(field);
    if (m_server) return m_server->Value(field);
    const unsigned char* text = sqlite3_column_text(m_statement, field);
    if (text != nullptr) return reinterpret_cast<const char*>(text);
    // A null pointer means NULL, unless converting the value ran out of memory.
    if (sqlite3_errcode(m_db) == SQLITE_NOMEM) ThrowError(m_db, SQLITE_NOMEM);
    return "";
}

void CppSQLite3Query::fieldTexts(int count, const char** texts) const {
    if (count <= 0) return;
    CheckField(count - 1);
    if (m_server) {
        for (int field = 0; field < count; ++field)
            texts[field] = m_server->IsNull(field) ? nullptr : m_server->Value(field);
        return;
    }
    for (int field = 0; field < count; ++field) {
        const unsigned char* text = sqlite3_column_text(m_statement, field);
        if (text == nullptr) {
            if (sqlite3_errcode(m_db) == SQLITE_NOMEM) ThrowError(m_db, SQLITE_NOMEM);
            // Only a NULL is null; an empty blob reads as the empty text, as in fieldValue.
            texts[field] = sqlite3_column_type(m_statement, field) == SQLITE_NULL ? nullptr : "";
            continue;
        }
        texts[field] = reinterpret_cast<const char*>(text);
    }
}

void CppSQLite3Query::finalize() {
    if (m_statement != nullptr) sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_server.reset();
    m_db = nullptr;
    m_eof = true;
}

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
    close();
}

void CppSQLite3DB::open(const char* path) {
    close();
    if (path == nullptr) throw CppSQLite3Exception(SQLITE_CANTOPEN, "no database path");
    std::string error;
    if (ffsplatform::IsServerLocation(path)) {
        ffsplatform::ServerLocation location;
        if (ffsplatform::ReadServerLocation(path, &location, &error))
            m_server = ffsplatform::ServerConnection::Open(location, ffsplatform::ServerSettings(), &error);
        if (!m_server) {
            m_openError = "cannot open database: " + error;
            throw CppSQLite3Exception(SQLITE_CANTOPEN, m_openError);
        }
        m_openError.clear();
        return;
    }
    m_db = ffsplatform::OpenReadOnlyDatabase(path, &error);
    if (m_db == nullptr) {
        m_openError = "cannot open database: " + error;
        throw CppSQLite3Exception(SQLITE_CANTOPEN, m_openError);
    }
    m_openError.clear();
}

void CppSQLite3DB::close() {
    // close_v2 defers the close until queries that outlive this object are finalized.
    if (m_db != nullptr) sqlite3_close_v2(m_db);
    m_db = nullptr;
    // A server query that outlives this object keeps the session it reads on.
    m_server.reset();
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) {
    if (m_server && sql != nullptr) {
        std::string error;
        auto rows = ffsplatform::ServerRows::Start(m_server, sql, &error);
        if (!rows) throw CppSQLite3Exception(SQLITE_ERROR, error);
        return CppSQLite3Query(std::move(rows));
    }
    if (m_db == nullptr)
        throw CppSQLite3Exception(SQLITE_MISUSE, m_openError.empty() ? "database is not open" : m_openError);
    if (sql == nullptr) throw CppSQLite3Exception(SQLITE_MISUSE, "no statement");
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of `sql` runs.
    const int prepared = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (prepared != SQLITE_OK) ThrowError(m_db, prepared);
    if (statement == nullptr) throw CppSQLite3Exception(SQLITE_MISUSE, "no statement");
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return CppSQLite3Query(m_db, statement, result == SQLITE_DONE);
    const std::string message = ffsplatform::ReadErrorMessage(m_db, result);
    sqlite3_finalize(statement);
    throw CppSQLite3Exception(result, message);
}
