#include "platform/libdb/PartStream.h"

#include <sqlite3.h>

#include <algorithm>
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

bool PartStream::Prepare(sqlite3* db, const char* sql, bool ordered) {
    Reset();
    if (!m_statement.Prepare(db, sql) || m_statement.ColumnCount() < 1) return false;
    m_width = m_statement.ColumnCount() - 1;
    m_types.assign(static_cast<size_t>(m_width), kUnknown);
    m_ordered = ordered && IsUtf8(db);
    return true;
}

void PartStream::Reset() {
    m_statement.Finish();
    m_state = EState::Idle;
    m_kept.reset();
    m_consumed = false;
}

sqlite3_value* PartStream::Value(int column, int& type) const {
    // The row's values are read where SQLite keeps them: the connection is used by one thread.
    sqlite3_value* value = sqlite3_column_value(m_statement.Handle(), column);
    signed char& known = m_types[static_cast<size_t>(column - 1)];
    if (known == kUnknown) known = static_cast<signed char>(sqlite3_value_type(value));
    type = known;
    return value;
}

std::optional<std::string_view> PartStream::Text(int column) const {
    int type;
    sqlite3_value* value = Value(column, type);
    if (type == SQLITE_NULL) return std::nullopt;
    const unsigned char* text = sqlite3_value_text(value);
    if (text == nullptr) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_value_bytes(value)));
}

std::optional<int> PartStream::Number(int column) const {
    int type;
    sqlite3_value* value = Value(column, type);
    if (type != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 number = sqlite3_value_int64(value);
    if (number < INT_MIN || number > INT_MAX) return std::nullopt;
    return static_cast<int>(number);
}

PartStream::EResult PartStream::Read(std::string_view part) {
    if (m_kept && m_last == part && !(m_consumed && *m_kept == EResult::Found)) return *m_kept;
    m_restarted = false;
    const EResult result = Follow(part);
    // A statement that failed while it went on from an earlier part is given one fresh start at
    // this part, so that what ended it (an interrupt, a limit on one run) costs no datum.
    if (result == EResult::Error && !m_restarted) return Restart(part);
    return result;
}

PartStream::EResult PartStream::Follow(std::string_view part) {
    if (m_state == EState::Idle) return Restart(part);
    // Rows of the last part that no list read are stepped over first.
    if (m_kept == EResult::Found && !m_consumed) {
        m_consumed = true;
        while (OnRowOf(m_last))
            if (!Advance()) return EResult::Error;
    }
    if (OnRowOf(part)) {
        m_last = part;
        return Keep(EResult::Found);
    }
    if (m_ordered && std::string_view(m_last) < part) {
        // Nothing lies between the last part and the row the stream is on.
        for (int skipped = 0; m_state == EState::OnRow && m_key < part; ++skipped) {
            if (skipped == kMostSkipped) return Restart(part);
            if (!Advance()) return EResult::Error;
        }
        m_last = part;
        return Keep(OnRowOf(part) ? EResult::Found : EResult::Absent);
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
    return Keep(OnRowOf(m_last) ? EResult::Found : EResult::Absent);
}

PartStream::EResult PartStream::Keep(EResult result) {
    if (result == EResult::Error) {
        Reset();
        return result;
    }
    m_kept = result;
    m_consumed = false;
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
    std::fill(m_types.begin(), m_types.end(), kUnknown);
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

}  // namespace ffsplatform
