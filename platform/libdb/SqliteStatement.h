#pragma once

#include <climits>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

struct sqlite3;
struct sqlite3_stmt;

namespace ffsplatform {

// SqliteConnection is a shared handle on one read-only connection; the last holder closes it.
using SqliteConnection = std::shared_ptr<sqlite3>;

// OpenLibraryConnection opens `path` read-only with the defensive settings; null on a failure.
SqliteConnection OpenLibraryConnection(const char* path);

// SqliteStatement owns one prepared statement of the library database. A query runs as Start
// (reset, bind), then Step until it gives Row no more; the statement is reset again by the next
// Start, by Finish, or when the statement goes. Not thread-safe, like its connection.
class SqliteStatement final {
public:
    enum class EStep { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepare compiles `sql` on `db`; false when the database lacks a table or column it names.
    bool Prepare(sqlite3* db, const char* sql);
    bool IsPrepared() const { return m_statement != nullptr; }

    // Start resets the statement and binds each text (never null) to ?1, ?2, ... in order.
    bool Start(std::initializer_list<const char*> texts);
    // BindInt binds `value` to the parameter `index` after Start.
    bool BindInt(int index, int value);
    EStep Step();
    // Finish resets the statement so that it holds no read transaction open.
    void Finish();

    // Column readers for the current row. Text gives nullopt for NULL; Int gives nullopt unless
    // the value is an SQLite integer within the range of int.
    std::optional<std::string> Text(int column) const;
    std::optional<int> Int(int column) const;
    bool IsNull(int column) const;
    int ColumnCount() const;
    // Handle gives the statement itself, for readers that take a row's columns without copies.
    sqlite3_stmt* Handle() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// StatementRun resets its statement when a query leaves scope, on every path out.
class StatementRun final {
public:
    explicit StatementRun(SqliteStatement& statement) : m_statement(statement) {}
    ~StatementRun() { m_statement.Finish(); }
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

private:
    SqliteStatement& m_statement;
};

// FitsArray tells whether a list of `count` items can still grow by one in an MFC array.
inline bool FitsArray(size_t count) {
    return count < static_cast<size_t>(INT_MAX);
}

// PutItem writes `text` (empty for nullopt) as item `index` of `items`, a list being filled from
// index 0 into the room that an earlier fill left. REQUIRES: `items` holds at least `index` items.
inline void PutItem(CStringArray& items, int index, std::optional<std::string_view> text) {
    if (index == items.GetSize()) items.Add(CString());
    CString& item = items.ElementAt(index);
    if (!text) {
        item.Empty();
    } else if (item.Str() != *text) {
        // The room of a list read part after part often holds the same text already (pin numbers,
        // property names), which then costs a comparison instead of a copy. A CString holds no NUL,
        // so an equal text has none to cut at either.
        item.SetString(text->data(), static_cast<int>(text->size()));
    }
}
inline void PutItem(CArray<int, int>& items, int index, int value) {
    if (index == items.GetSize())
        items.Add(value);
    else
        items.ElementAt(index) = value;
}

// HandOver gives `out` the first `count` items that PutItem wrote into `filled`, without copies;
// `filled` keeps what `out` held, as room for the next fill. Each list keeps a room of its own, so
// that the room holds what the same list of an earlier part held.
void HandOver(CStringArray& filled, int count, CStringArray& out);
void HandOver(CArray<int, int>& filled, int count, CArray<int, int>& out);

}  // namespace ffsplatform
