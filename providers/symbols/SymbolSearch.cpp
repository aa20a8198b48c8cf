#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/providers/symbols/SymbolSearch.h>

namespace FreeFormSearch {

namespace {

constexpr const char* kUninitialized = "Uninitialized";

// A text of this size or more is taken with the string that holds it rather than copied: a huge
// line then costs one copy of itself from the file to the host's row.
constexpr std::size_t kTakenText = 1 << 20;

// SetText makes `to` hold text[0..size), in the bytes it has while they suffice: cheaper than assign
// for the short texts of a row. REQUIRES: `text` lies outside `to`.
inline void SetText(std::string& to, const char* text, std::size_t size) {
    if (size > to.capacity()) {
        to.assign(text, size);
        return;
    }
    to.resize(size);
    if (size > 0) std::memcpy(&to[0], text, size);
}

}  // namespace

SymbolSearch::SymbolSearch(std::string dataSource, bool ownReaders)
    : m_dataSource(std::move(dataSource)), m_ownReaders(ownReaders) {
    if (m_ownReaders) {
        // Tagging escapes byte by byte, so the tagged text of the data source name and colon, without
        // its closing delimiter, begins every "Symbol" cell of the search.
        m_symbolPrefix = SearchPlugin::CMultiValueTagger::Tag(m_dataSource + ":");
        m_symbolPrefix.pop_back();
    }
}

void SymbolSearch::EndParse() {
    m_parsing = false;
    m_files.Close();
    m_pendingCells.clear();
    m_knownColumns.Clear();
    m_knownProperties.Clear();
}

std::uint32_t SymbolSearch::RowColumnNumber(SearchPlugin::CColumnSet::const_iterator column) {
    // Found first, because emplace would make (and drop) a node for every known column.
    const auto found = m_rowColumnNumbers.find(&*column);
    if (found != m_rowColumnNumbers.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(m_rowColumns.size());
    m_rowColumnNumbers.emplace(&*column, number);
    m_rowColumns.push_back(column);
    return number;
}

void SymbolSearch::EndSymbol(std::string& readBuffer) {
    if (m_pendingCells.empty()) return;
    // The rank of each row column in the order of the column set, made again only when a column
    // joined: a row's cells are then ordered by comparing numbers, not names.
    if (m_rowColumnRanks.size() != m_rowColumns.size()) {
        std::vector<std::uint32_t> order(m_rowColumns.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        const SearchPlugin::SColumnIteratorComparer before;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return before(m_rowColumns[a], m_rowColumns[b]); });
        m_rowColumnRanks.resize(order.size());
        for (std::uint32_t rank = 0; rank < order.size(); ++rank) m_rowColumnRanks[order[rank]] = rank;
    }
    // Symbol files mostly list the same properties in the same order: a row whose cells come in the
    // columns of the row before is ordered the way that one was. The relative order of known
    // columns never changes when a column joins.
    const std::vector<SymbolRows::Cell>& cells = m_pendingCells;
    bool same = cells.size() == m_pendingColumns.size();
    for (std::size_t i = 0; same && i < cells.size(); ++i) same = cells[i].column == m_pendingColumns[i];
    if (!same) {
        // Rows hold a dozen cells: a stable insertion sort by rank, then the last cell of each column
        // wins, as a later write of a row map would.
        m_pendingColumns.clear();
        std::vector<std::uint32_t>& order = m_pendingOrder;
        order.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            m_pendingColumns.push_back(cells[i].column);
            const std::uint32_t rank = m_rowColumnRanks[cells[i].column];
            std::size_t j = order.size();
            order.push_back(0);
            for (; j > 0 && m_rowColumnRanks[cells[order[j - 1]].column] > rank; --j) order[j] = order[j - 1];
            order[j] = static_cast<std::uint32_t>(i);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (i + 1 == order.size() || cells[order[i + 1]].column != cells[order[i]].column)
                order[kept++] = order[i];
        order.resize(kept);
    }
    m_rowCells.clear();
    std::size_t largest = 0;
    for (const std::uint32_t i : m_pendingOrder) {
        const SymbolRows::Cell& cell = cells[i];
        if (cell.size >= kTakenText && cell.size > largest && cell.text >= readBuffer.data() &&
            cell.text < readBuffer.data() + readBuffer.size()) {
            largest = cell.size;
            for (SymbolRows::Cell& earlier : m_rowCells) earlier.source = nullptr;
            m_rowCells.push_back(cell);
            m_rowCells.back().source = &readBuffer;
        } else {
            m_rowCells.push_back(cell);
        }
    }
    // The read buffer goes with the row, which then holds its largest text without a copy.
    StoreCells();
}

void SymbolSearch::StoreRow(SearchPlugin::CRow& symbol) {
    m_rowCells.clear();
    for (auto& cell : symbol) {
        m_rowCells.push_back(
            SymbolRows::Cell{RowColumnNumber(cell.first), cell.second.data(), cell.second.size()});
        if (cell.second.size() >= kTakenText) m_rowCells.back().source = &cell.second;
    }
    StoreCells();
}

void SymbolSearch::StoreCells() {
    m_rows.Add(m_rowCells.data(), m_rowCells.size());
}

void SymbolSearch::ReadRow() {
    m_nextCells.clear();
    m_nextTakes = false;
    m_current = m_rows.Read(m_current, [&](std::uint32_t column, const char* text, std::size_t size,
                                           std::string* source) {
        m_nextCells.push_back(SymbolRows::Cell{column, text, size, source});
        m_nextTakes |= source != nullptr;
    });
}

bool SymbolSearch::FillRow(SearchPlugin::CRow& row) {
    // An empty row is made as a copy of a kept row of the same columns, which places every cell
    // without comparing column names: the kept row's property cells take the texts first, in column
    // order, in strings whose capacity carries over from row to row.
    if (row.empty()) {
        if (RowShape* shape = ShapeOfRow()) {
            for (std::size_t i = 0; i < shape->texts.size(); ++i)
                SetText(*shape->texts[i], m_nextCells[i].text, m_nextCells[i].size);
            row = shape->row;
            return !AtEnd();
        }
    }

    // The cells come in column order, so each lands right after the one before it. The text is made
    // in its node, or moved there when the store took it; a cell the row holds already is
    // overwritten.
    auto hint = row.end();
    for (const SymbolRows::Cell& cell : m_nextCells) {
        const std::size_t before = row.size();
        if (cell.source != nullptr) {
            hint = row.try_emplace(hint, m_rowColumns[cell.column]);
            hint->second = std::move(*cell.source);
        } else {
            hint = row.try_emplace(hint, m_rowColumns[cell.column], cell.text, cell.size);
            if (row.size() == before) hint->second.assign(cell.text, cell.size);
        }
        ++hint;
    }
    row[m_fixed.placeColumn] = m_fixed.placeText;
    row[m_fixed.duplicatedColumn] = kUninitialized;
    return !AtEnd();
}

SymbolSearch::RowShape* SymbolSearch::ShapeOfRow() {
    // A taken text moves rather than copies: its row is written cell by cell.
    if (m_nextTakes) return nullptr;
    const auto sameColumns = [&](const RowShape& shape) {
        if (shape.columns.size() != m_nextCells.size()) return false;
        for (std::size_t i = 0; i < m_nextCells.size(); ++i)
            if (shape.columns[i] != m_nextCells[i].column) return false;
        return true;
    };
    if (m_lastShape < m_rowShapes.size() && sameColumns(m_rowShapes[m_lastShape]))
        return &m_rowShapes[m_lastShape];
    for (std::size_t i = 0; i < m_rowShapes.size(); ++i)
        if (sameColumns(m_rowShapes[i])) {
            m_lastShape = i;
            return &m_rowShapes[i];
        }

    // A search keeps the shapes of its first few kinds of rows; rows of other columns are written
    // cell by cell. A shape needs its property columns apart from the fixed ones, as a fixed cell
    // replaces a property cell of its column.
    constexpr std::size_t kMaxRowShapes = 16;
    if (m_rowShapes.size() >= kMaxRowShapes) return nullptr;
    const SearchPlugin::SColumnIteratorComparer before;
    const auto same = [&](SearchPlugin::CColumnSet::const_iterator a, SearchPlugin::CColumnSet::const_iterator b) {
        return !before(a, b) && !before(b, a);
    };
    for (const SymbolRows::Cell& cell : m_nextCells)
        if (same(m_rowColumns[cell.column], m_fixed.placeColumn) ||
            same(m_rowColumns[cell.column], m_fixed.duplicatedColumn))
            return nullptr;
    RowShape shape;
    auto hint = shape.row.end();
    for (const SymbolRows::Cell& cell : m_nextCells) {
        shape.columns.push_back(cell.column);
        hint = std::next(shape.row.try_emplace(hint, m_rowColumns[cell.column]));
    }
    shape.row.try_emplace(m_fixed.placeColumn, m_fixed.placeText);
    shape.row.try_emplace(m_fixed.duplicatedColumn, kUninitialized);
    // The texts are handed out one per property entry, so no two cells may share one.
    if (shape.row.size() != m_nextCells.size() + 2) return nullptr;
    // The nodes of a map stay where they are when the map moves, so the pointers stay valid; the
    // vector of shapes moves its entries as it grows, never copies them.
    static_assert(std::is_nothrow_move_constructible<RowShape>::value, "shapes move when the vector grows");
    for (auto& entry : shape.row)
        if (entry.first != m_fixed.placeColumn && entry.first != m_fixed.duplicatedColumn)
            shape.texts.push_back(&entry.second);
    m_rowShapes.push_back(std::move(shape));
    m_lastShape = m_rowShapes.size() - 1;
    return &m_rowShapes.back();
}

}  // namespace FreeFormSearch
