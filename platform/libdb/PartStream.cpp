#include "platform/libdb/PartStream.h"

#include <sqlite3.h>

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
    m_types.assign(static_cast<size_t>(m_width), KnownType{0, SQLITE_NULL});
    m_row = 1;
    m_ordered = ordered && IsUtf8(db);
    return true;
}

void PartStream::Reset() {
    m_statement.Finish();
    m_state = EState::Idle;
    m_kept.reset();
    m_consumed = false;
}

PartStream::EResult PartStream::ReadOn(std::string_view part) {
    m_restarted = false;
    const EResult result = Follow(part);
    // A statement that failed while it went on from an earlier part is given one fresh start at
    // this part, so that what ended it (an interrupt, a limit on one run) costs no datum.
    if (result == EResult::Error && !m_restarted) return Restart(part);
    return result;
}

bool PartStream::ReadItems(std::string_view part, CStringArray* const* texts, int columns,
                           CArray<int, int>* numbers, int& count) {
    return ReadList(part, count, [&](int i) {
        for (int c = 0; c < columns; ++c) PutItem(*texts[c], i, Text(c + 1));
        if (numbers != nullptr) PutItem(*numbers, i, Number(columns + 1).value_or(0));
    });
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
    // Row 0 marks no row: on the wrap, every type noted is forgotten by hand.
    if (++m_row == 0) {
        for (KnownType& known : m_types) known.row = 0;
        m_row = 1;
    }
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
