#pragma once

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
// The rows of the last part read are kept until the next one is asked for, so that asking again
// costs nothing. Not thread-safe, like its connection. The statement may stay on a row between
// reads: call Reset before its read transaction ends.
class PartStream final {
public:
    enum class EResult { Found, Absent, Error };

    // Cell is one column of a kept row, read as SqliteStatement::Text and Int would read it.
    class Cell {
    public:
        bool IsNull() const { return m_isNull; }
        // Text gives the value as text (empty for NULL); an integer is spelt as SQLite spells it.
        const std::string& Text() const;
        // Number gives the value when it is an integer within the range of int.
        std::optional<int> Number() const { return m_number; }

    private:
        friend class PartStream;
        bool m_isNull = true;
        std::optional<int> m_number;
        // An integer's text is made when first asked for: most integer cells are only flags.
        bool m_isInteger = false;
        std::int64_t m_integer = 0;
        mutable bool m_hasText = false;
        mutable std::string m_text;
    };

    // Prepare compiles `sql` on `db`; false when the database lacks a table or column it names.
    // An ordered stream reads a file whose text is UTF-8 in order; in another file it restarts for
    // every part it is asked for.
    bool Prepare(sqlite3* db, const char* sql, bool ordered);

    // Read finds the rows of `part`: Found (Rows() > 0), Absent, or Error when SQLite fails; an
    // error resets the stream, so that the next read starts over.
    EResult Read(std::string_view part);
    size_t Rows() const { return m_rows; }
    // ReadList reads the rows of `part` as the items of a list that an MFC array takes: `count` gets
    // their number (0 when Absent); false for an error or a list too long for an array.
    bool ReadList(std::string_view part, int& count);
    // Cell gives column `column` (1 for the first column after the part number) of kept row `row`.
    const Cell& At(size_t row, int column) const {
        return m_cells[row * static_cast<size_t>(m_width) + static_cast<size_t>(column - 1)];
    }

    // Reset lets go of the statement's position and of the kept rows.
    void Reset();

private:
    enum class EState { Idle, OnRow, Done };

    // Advance steps to the next row and notes its part; false after an error (the stream is reset).
    bool Advance();
    // Take keeps the rows of the part that the statement is on; false after an error.
    bool Take();
    // Follow finds the part's rows from where the stream stands; Restart runs the query anew there.
    EResult Follow(std::string_view part);
    EResult Restart(std::string_view part);
    // Keep notes `result` as the answer for m_last; an error resets the stream instead.
    EResult Keep(EResult result);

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
    // Kept rows of m_last (m_rows of m_width cells; cells beyond are reused buffers).
    std::optional<EResult> m_kept;
    std::vector<Cell> m_cells;
    size_t m_rows = 0;
};

}  // namespace ffsplatform
