// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

namespace FreeFormSearch {

class RowCells;
class RowTemplates;

// CellText is the text of one cell of a row being assembled: a text of its own, or a view of a text
// that a CellOwner holds. A view cannot be made from a bare string: only RowCells::Lend and LendAt
// make one, from a CellOwner, which keeps the text unchanged until the row is written or dropped.
class CellText {
public:
    explicit CellText(std::string&& text) : m_own(std::move(text)) {}

    std::string_view Text() const { return m_lent != nullptr ? std::string_view(*m_lent) : m_own; }
    // MoveTo sets `target` to the text: an own text is moved, a viewed one copied.
    void MoveTo(std::string& target) {
        if (m_lent != nullptr)
            target = *m_lent;
        else
            target = std::move(m_own);
    }

private:
    friend class RowCells;
    explicit CellText(const std::string* lent) : m_lent(lent) {}

    std::string m_own;
    const std::string* m_lent = nullptr;
};

// CellOwner<T> holds a value (a text, or a list of texts) whose texts the cells of a row may view
// without a copy. The value changes only through Renew, which requires that no cell of the row being
// assembled views it: the cells that viewed it were written or dropped. Assertions check that.
// Owned by the assembling object; not thread-safe.
template <class T>
class CellOwner {
public:
    CellOwner() = default;
    explicit CellOwner(T value) : m_value(std::move(value)) {}
    // Copies and moves would carry a view's target away from under it.
    CellOwner(const CellOwner&) = delete;
    CellOwner& operator=(const CellOwner&) = delete;

    const T& Get() const { return m_value; }
    // Renew gives the value to change for the row that `cells` assembles.
    // REQUIRES: no cell of that row views it.
    T& Renew(const RowCells& cells);

private:
    friend class RowCells;
    static constexpr std::uint32_t kNeverLent = ~std::uint32_t{0};

    T m_value{};
    // The row (RowCells::Row) whose cells last viewed the value.
    mutable std::uint32_t m_lentTo = kNeverLent;
};

// RowCells gathers the cells of one row in the order the assembly writes them, a later cell of a
// column replacing an earlier one, and then writes them into the host's row together. Owned by
// the assembling object, kept from row to row for its room; not thread-safe.
class RowCells {
public:
    using Column = SearchPlugin::CColumnSet::const_iterator;

    // Add writes `text`, the cell's own, under `column`.
    void Add(Column column, std::string&& text) { m_cells.emplace_back(column, std::move(text)); }
    // Lend writes the text of `owner` under `column`, viewed until the row is written.
    void Lend(Column column, const CellOwner<std::string>& owner) {
        m_cells.emplace_back(column, View(owner, &owner.m_value));
    }
    void Lend(Column column, const CellOwner<CString>& owner) {
        m_cells.emplace_back(column, View(owner, &owner.m_value.Str()));
    }
    // LendAt writes entry `index` of the list of `owner` under `column`, or the empty text when the
    // list is shorter.
    void LendAt(Column column, const CellOwner<CStringArray>& owner, int index);

    // Last gives the text last written under `column` in this row, or null; valid until the next
    // cell is written.
    const CellText* Last(Column column) const;

    // WriteInto puts the cells into `row`, each replacing what the row held under its column, and
    // begins the next row. An empty row is made as a copy of the template of the columns written
    // (from `templates`), which places the cells without comparing columns.
    void WriteInto(SearchPlugin::CRow& row, RowTemplates& templates);
    // Drop forgets the cells and begins the next row, as when a row is given up.
    void Drop() {
        m_cells.clear();
        ++m_row;
    }
    // Row numbers the row being assembled, so that a CellOwner can tell whether it is viewed.
    std::uint32_t Row() const { return m_row; }

    size_t Size() const { return m_cells.size(); }
    Column ColumnAt(size_t index) const { return m_cells[index].column; }

private:
    // A cell is made in its place in the vector, its text moved or viewed once.
    struct Cell {
        Cell(Column c, std::string&& own) : column(c), text(std::move(own)) {}
        Cell(Column c, const std::string* lent) : column(c), text(lent) {}
        Column column;
        CellText text;
    };

    template <class T, class Text>
    Text View(const CellOwner<T>& owner, Text text) {
        owner.m_lentTo = m_row;
        return text;
    }

    std::vector<Cell> m_cells;
    std::uint32_t m_row = 0;
};

template <class T>
T& CellOwner<T>::Renew(const RowCells& cells) {
    assert(m_lentTo != cells.Row() && "a cell of the row being assembled views this value");
    static_cast<void>(cells);
    return m_value;
}

inline void RowCells::LendAt(Column column, const CellOwner<CStringArray>& owner, int index) {
    static const std::string kNone;
    const CStringArray& list = owner.m_value;
    m_cells.emplace_back(column,
                         View(owner, index >= 0 && index < list.GetSize() ? &list[index].Str() : &kNone));
}

}  // namespace FreeFormSearch
