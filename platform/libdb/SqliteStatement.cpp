/*
 * Runs prepared queries on a read-only SQLite connection and hands over the arrays filled from
 * their rows. A statement is compiled once and then run many times through Start, Step and Finish,
 * with failures reported as false, null or EStep::Error. The column readers don't check for a
 * statement, so they belong after a Step that gave Row.
 */
#include "platform/libdb/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace ffsplatform {

SqliteConnection OpenLibraryConnection(const char* path) {
    if (path == nullptr) return nullptr;
    sqlite3* db = OpenReadOnlyDatabase(path, nullptr);
    if (db == nullptr) return nullptr;
    // close_v2 lets the connection go even if a statement outlived it by mistake.
    return SqliteConnection(db, [](sqlite3* handle) { sqlite3_close_v2(handle); });
}

namespace {

template <class Array>
void Swap(Array& filled, int count, Array& out) {
    // Cuts off what a longer earlier fill left: with 5 items in the room and a count of 2, `out`
    // gets just the 2 new ones.
    filled.SetSize(count);
    std::swap(filled, out);
}

}  // namespace

// Out of line: each list query hands over its arrays once a part, and one shared body stays in the
// instruction cache.
void HandOver(CStringArray& filled, int count, CStringArray& out) {
    Swap(filled, count, out);
}

void HandOver(CArray<int, int>& filled, int count, CArray<int, int>& out) {
    Swap(filled, count, out);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::Prepare(sqlite3* db, const char* sql) {
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    if (db == nullptr) return false;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    // SQLite reports success with a null statement for SQL that is empty or only a comment; that
    // counts as a failure here.
    return m_statement != nullptr;
}

bool SqliteStatement::Start(std::initializer_list<const char*> texts) {
    if (m_statement == nullptr) return false;
    // SQLite refuses to bind to a statement that is midway through its rows, so the reset comes
    // first. Its result repeats the error of the previous run and says nothing about this one.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    int index = 0;
    for (const char* text : texts) {
        if (text == nullptr) return false;
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive
        // this call.
        if (sqlite3_bind_text(m_statement, ++index, text, -1, SQLITE_TRANSIENT) != SQLITE_OK) return false;
    }
    return true;
}

bool SqliteStatement::BindInt(int index, int value) {
    return m_statement != nullptr && sqlite3_bind_int(m_statement, index, value) == SQLITE_OK;
}

SqliteStatement::EStep SqliteStatement::Step() {
    if (m_statement == nullptr) return EStep::Error;
    switch (sqlite3_step(m_statement)) {
        case SQLITE_ROW:
            return EStep::Row;
        case SQLITE_DONE:
            return EStep::Done;
        default:
            return EStep::Error;
    }
}

void SqliteStatement::Finish() {
    if (m_statement != nullptr) sqlite3_reset(m_statement);
}

std::optional<std::string> SqliteStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

std::optional<int> SqliteStatement::Int(int column) const {
    // The type is tested first because SQLite would otherwise convert, giving 0 for NULL and 12
    // for the text '12x'.
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 value = sqlite3_column_int64(m_statement, column);
    // 5000000000 gives nullopt here, where a bare cast would typically yield 705032704.
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int SqliteStatement::ColumnCount() const {
    return m_statement != nullptr ? sqlite3_column_count(m_statement) : 0;
}

}  // namespace ffsplatform
