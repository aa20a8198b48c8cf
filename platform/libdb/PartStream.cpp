#include "platform/libdb/PartStream.h"

#include <sqlite3.h>

#include <climits>
#include <string>

namespace ffsplatform {

namespace {

// Parts that an ordered stream steps over before it restarts at the part asked for instead.
constexpr int kMostSkipped = 32;

// Tells whether the file keeps its text as UTF-8, whose byte order is the order of std::string.
bool IsUtf8(sqlite3* db) {
    SqliteStatement encoding;
    return encoding.Prepare(db, "PRAGMA encoding") && encoding.Start({}) &&
           encoding.Step() == SqliteStatement::EStep::Row && encoding.Text(0) == std::string("UTF-8");
}

}  // namespace

const std::string& PartStream::Cell::Text() const {
    if (!m_hasText) {
        // SQLite spells an integer as printf's %lld does.
        m_text = std::to_string(static_cast<long long>(m_integer));
        m_hasText = true;
    }
    return m_text;
}

bool PartStream::Prepare(sqlite3* db, const char* sql, bool ordered) {
    Reset();
    if (!m_statement.Prepare(db, sql) || m_statement.ColumnCount() < 1) return false;
    m_width = m_statement.ColumnCount() - 1;
    m_ordered = ordered && IsUtf8(db);
    return true;
}

void PartStream::Reset() {
    m_statement.Finish();
    m_state = EState::Idle;
    m_kept.reset();
    m_rows = 0;
}

PartStream::EResult PartStream::Read(std::string_view part) {
    if (m_kept && m_last == part) return *m_kept;
    m_restarted = false;
    const EResult result = Follow(part);
    // A statement that failed while it went on from an earlier part is given one fresh start at
    // this part, so that what ended it (an interrupt, a limit on one run) costs no datum.
    if (result == EResult::Error && !m_restarted) return Restart(part);
    return result;
}

bool PartStream::ReadList(std::string_view part, int& count) {
    const EResult result = Read(part);
    if (result == EResult::Error) return false;
    const size_t rows = result == EResult::Found ? m_rows : 0;
    if (rows > 0 && !FitsArray(rows - 1)) return false;
    count = static_cast<int>(rows);
    return true;
}

PartStream::EResult PartStream::Follow(std::string_view part) {
    if (m_state == EState::Idle) return Restart(part);
    if (m_state == EState::OnRow && m_keyIsText && m_key == part) {
        m_last = part;
        return Keep(Take() ? EResult::Found : EResult::Error);
    }
    if (m_ordered && std::string_view(m_last) < part) {
        // Nothing lies between the last part and the row the stream is on.
        for (int skipped = 0; m_state == EState::OnRow && std::string_view(m_key) < part; ++skipped) {
            if (skipped == kMostSkipped) return Restart(part);
            if (!Advance()) return EResult::Error;
        }
        m_last = part;
        if (m_state == EState::OnRow && m_key == part) return Keep(Take() ? EResult::Found : EResult::Error);
        return Keep(EResult::Absent);
    }
    return Restart(part);
}

PartStream::EResult PartStream::Restart(std::string_view part) {
    m_restarted = true;
    m_kept.reset();
    m_last = part;
    if (!m_statement.Start({m_last.c_str()}) || !Advance()) {
        Reset();
        return EResult::Error;
    }
    if (m_state == EState::OnRow && m_keyIsText && m_key == m_last)
        return Keep(Take() ? EResult::Found : EResult::Error);
    return Keep(EResult::Absent);
}

PartStream::EResult PartStream::Keep(EResult result) {
    if (result == EResult::Error) {
        Reset();
        return result;
    }
    if (result == EResult::Absent) m_rows = 0;
    m_kept = result;
    return result;
}

bool PartStream::Advance() {
    switch (m_statement.Step()) {
        case SqliteStatement::EStep::Row:
            break;
        case SqliteStatement::EStep::Done:
            m_state = EState::Done;
            return true;
        case SqliteStatement::EStep::Error:
            Reset();
            return false;
    }
    m_state = EState::OnRow;
    // The row's values are read where SQLite keeps them: the connection is used by one thread.
    sqlite3_value* value = sqlite3_column_value(m_statement.Handle(), 0);
    const unsigned char* key = sqlite3_value_type(value) == SQLITE_TEXT ? sqlite3_value_text(value) : nullptr;
    m_keyIsText = key != nullptr;
    m_key = std::string_view();
    if (m_keyIsText) {
        m_key = std::string_view(reinterpret_cast<const char*>(key),
                                 static_cast<size_t>(sqlite3_value_bytes(value)));
    } else if (m_ordered) {
        // Past the texts of a table keyed by text come only blobs, which match no part.
        m_state = EState::Done;
    }
    return true;
}

bool PartStream::Take() {
    m_rows = 0;
    sqlite3_stmt* const row = m_statement.Handle();
    while (m_state == EState::OnRow && m_keyIsText && m_key == m_last) {
        const size_t first = m_rows * static_cast<size_t>(m_width);
        if (m_cells.size() < first + static_cast<size_t>(m_width))
            m_cells.resize(first + static_cast<size_t>(m_width));
        for (int column = 1; column <= m_width; ++column) {
            Cell& cell = m_cells[first + static_cast<size_t>(column - 1)];
            sqlite3_value* value = sqlite3_column_value(row, column);
            // The type first: reading a value as text may change what SQLite reports for it.
            const int type = sqlite3_value_type(value);
            cell.m_isNull = type == SQLITE_NULL;
            cell.m_isInteger = type == SQLITE_INTEGER;
            cell.m_number.reset();
            cell.m_hasText = !cell.m_isInteger;
            if (cell.m_isInteger) {
                cell.m_integer = sqlite3_value_int64(value);
                if (cell.m_integer >= INT_MIN && cell.m_integer <= INT_MAX)
                    cell.m_number = static_cast<int>(cell.m_integer);
                continue;
            }
            const unsigned char* text = cell.m_isNull ? nullptr : sqlite3_value_text(value);
            // Like SqliteStatement::Text, a value that cannot be had as text counts as NULL.
            cell.m_isNull = text == nullptr;
            if (text == nullptr)
                cell.m_text.clear();
            else
                cell.m_text.assign(reinterpret_cast<const char*>(text),
                                   static_cast<size_t>(sqlite3_value_bytes(value)));
        }
        ++m_rows;
        if (!Advance()) return false;
    }
    return true;
}

}  // namespace ffsplatform
