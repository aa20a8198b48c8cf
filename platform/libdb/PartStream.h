#pragma once

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libdb/SqliteStatement.h"

namespace ffsplatform {

// PartStream reads the rows of one part at a time from a query that walks a table from a given
// part on: column 0 is the part number, ?1 binds the part to start from. A search asks for its
// parts one after the other, so the stream usually finds the next part's rows where the last ones
// ended, and a whole search reads each table as one pass instead of one statement run per part.
// Asking for any other part restarts the query there, which costs what a lookup of the part costs.
//
// An ordered stream's query gives its rows ordered by part number (byte order) and from the part
// bound to ?1 on, as a table keyed by part number does: it tells a part without rows from where it
// stands, and steps over a few parts it was not asked for. An unordered stream (rows in file order,
// from the part bound to ?1, no rows when that part is unknown) only follows its rows as they come.
//
// Nothing is copied: a part found leaves the stream on its first row, whose columns are read where
// SQLite keeps them, until the stream moves on; ReadList hands each row of the part to its caller in
// turn. Asking for the same part again costs nothing unless its list was read, which starts the query
// anew. Not thread-safe, like its connection. The statement may stay on a row between reads: call
// Reset before its read transaction ends.
class PartStream final {
public:
    enum class EResult { Found, Absent, Error };

    // Prepare compiles `sql` on `db`; false when the database lacks a table or column it names.
    // An ordered stream reads a file whose text is UTF-8 in order; in another file it restarts for
    // every part it is asked for.
    bool Prepare(sqlite3* db, const char* sql, bool ordered);

    // Read finds the rows of `part`: Found (the stream stands on its first row), Absent, or Error
    // when SQLite fails; an error resets the stream, so that the next read starts over.
    EResult Read(std::string_view part) {
        // Most reads ask again for the part the stream stands on.
        if (m_kept && m_last == part && !(m_consumed && *m_kept == EResult::Found)) return *m_kept;
        return ReadOn(part);
    }

    // Readers of column `column` (1 for the first column after the part number) of the row that the
    // stream stands on. REQUIRES: the last Read gave Found, or a ReadList is handing over this row.
    // Text gives the value as text (an integer spelt as SQLite spells it), nullopt for NULL or a
    // value that cannot be had as text; the view lasts until the stream moves.
    // They run for every value of a search, so they are inlined where the values are taken.
    std::optional<std::string_view> Text(int column) const {
        int type;
        sqlite3_value* value = Value(column, type);
        if (type == SQLITE_NULL) return std::nullopt;
        const unsigned char* text = sqlite3_value_text(value);
        if (text == nullptr) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(text),
                                static_cast<size_t>(sqlite3_value_bytes(value)));
    }
    // Number gives the value when it is an integer within the range of int.
    std::optional<int> Number(int column) const {
        int type;
        sqlite3_value* value = Value(column, type);
        if (type != SQLITE_INTEGER) return std::nullopt;
        const sqlite3_int64 number = sqlite3_value_int64(value);
        if (number < INT_MIN || number > INT_MAX) return std::nullopt;
        return static_cast<int>(number);
    }

    // ReadList reads the rows of `part` as the items of a list that an MFC array takes, calling
    // `take(index)` on each in order while the stream stands on it; `count` gets their number (0
    // when Absent). False for an error or a list too long for an array. A run that fails midway is
    // started once more at the part, and `take` then sees the rows again from index 0.
    template <class Take>
    bool ReadList(std::string_view part, int& count, Take&& take) {
        for (EResult result = Read(part);; result = Restart(part)) {
            if (result == EResult::Error) return false;
            count = 0;
            if (result == EResult::Absent) return true;
            m_consumed = true;
            bool failed = false;
            while (!failed && OnRowOf(m_last)) {
                if (!FitsArray(static_cast<size_t>(count))) return Fail();
                take(count++);
                failed = !Advance();
            }
            if (!failed) return true;
            if (m_restarted) return false;
        }
    }

    // ReadItems reads the rows of `part` as ReadList does, into arrays being filled through PutItem:
    // row i gives item i of texts[c] from column c + 1 as text (empty for NULL) for each of the
    // `columns` arrays, and item i of `numbers`, when given, from the column after them as an
    // integer (0 when it is none). One loop serves every list: it stays warm in the instruction cache.
    bool ReadItems(std::string_view part, CStringArray* const* texts, int columns, CArray<int, int>* numbers,
                   int& count);

    // Reset lets go of the statement's position and of what it found.
    void Reset();

private:
    enum class EState { Idle, OnRow, Done };

    // ReadOn finds a part other than the one the stream answered for last.
    EResult ReadOn(std::string_view part);
    // Advance steps to the next row and notes its part; false after an error (the stream is reset).
    bool Advance();
    // OnRowOf tells whether the statement stands on a row of `part`.
    bool OnRowOf(std::string_view part) const {
        return m_state == EState::OnRow && m_keyIsText && m_key == part;
    }
    // Follow finds the part's rows from where the stream stands; Restart runs the query anew there.
    EResult Follow(std::string_view part);
    EResult Restart(std::string_view part);
    // Keep notes `result` as the answer for m_last; an error resets the stream instead.
    EResult Keep(EResult result);
    bool Fail() {
        Reset();
        return false;
    }
    // Value gives a column of the current row, and its SQLite type as it was before any reading.
    sqlite3_value* Value(int column, int& type) const {
        // The row's values are read where SQLite keeps them: the connection is used by one thread.
        sqlite3_value* value = sqlite3_column_value(m_statement.Handle(), column);
        KnownType& known = m_types[static_cast<size_t>(column - 1)];
        if (known.row != m_row) known = {m_row, sqlite3_value_type(value)};
        type = known.type;
        return value;
    }

    SqliteStatement m_statement;
    bool m_ordered = false;
    bool m_restarted = false;  // the current Read has started the statement anew
    int m_width = 0;
    EState m_state = EState::Idle;
    // Part of the row the statement is on, in SQLite's copy of the row (valid until the next step);
    // a row whose part is not text matches no part.
    std::string_view m_key;
    bool m_keyIsText = false;
    // The last part asked for: in an ordered stream, no rows lie between it and m_key.
    std::string m_last;
    // The answer for m_last; m_consumed once ReadList has stepped through its rows.
    std::optional<EResult> m_kept;
    bool m_consumed = false;
    // Types of the current row's columns, noted when first asked for: reading a value as text may
    // change what SQLite reports for it afterwards. A type noted for an earlier row (another m_row)
    // is unknown, so that a step forgets them all without touching them.
    struct KnownType {
        std::uint32_t row;
        int type;
    };
    mutable std::vector<KnownType> m_types;
    std::uint32_t m_row = 1;
};

}  // namespace ffsplatform
