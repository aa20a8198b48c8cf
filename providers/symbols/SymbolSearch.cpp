#include <algorithm>
#include <utility>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/providers/symbols/SymbolRowSteps.h>
#include <ffsearch/providers/symbols/SymbolSearch.h>

namespace FreeFormSearch {

namespace {

// A text of this size or more is taken with the string that holds it rather than copied: a huge
// line then costs one copy of itself from the file to the host's row.
constexpr std::size_t kTakenText = 1 << 20;

}  // namespace

SymbolSearch::SymbolSearch(std::string dataSource, bool ownReaders)
    : m_dataSource(std::move(dataSource)), m_ownReaders(ownReaders) {
    m_delivered.columns.resize(kSymbolStepCount);
    if (m_ownReaders) {
        // Tagging escapes byte by byte, so the tagged text of the data source name and colon, without
        // its closing delimiter, begins every "Symbol" cell of the search.
        m_referencePrefix = SearchPlugin::CMultiValueTagger::Tag(m_dataSource + ":");
        m_referencePrefix.pop_back();
    }
}

void SymbolSearch::EndParse() {
    m_parsing = false;
    m_files.Close();
    m_pendingCells.clear();
    std::string().swap(m_readBuffer);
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

char* SymbolSearch::ReadSymbol(const std::string& dir, const std::string& name, long& size) {
    m_pendingCells.clear();
    if (!m_files.ReadInto(dir, name, m_readBuffer, size)) return nullptr;
    return &m_readBuffer[0];
}

void SymbolSearch::AddReference(const ColumnRef& column, const std::string& name) {
    m_reference.assign(m_referencePrefix);
    // A name without a delimiter or escape character is its own escaped form.
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        return c == SearchPlugin::CDelimiters::kDelimiter || c == SearchPlugin::CDelimiters::kEscape;
    });
    if (plain)
        m_reference.append(name).push_back(SearchPlugin::CDelimiters::kDelimiter);
    else
        m_reference.append(SearchPlugin::CMultiValueTagger::TagRightSide(name));
    AddCell(column, m_reference.data(), m_reference.size());
}

void SymbolSearch::EndSymbol() {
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
        // Rows mostly hold a dozen cells: a stable insertion sort by rank, a long row's a stable sort
        // that stays n log n; then the last cell of each column wins, as a later write of a row map
        // would.
        constexpr std::size_t kMostInsertedCells = 64;
        m_pendingColumns.clear();
        std::vector<std::uint32_t>& order = m_pendingOrder;
        order.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            m_pendingColumns.push_back(cells[i].column);
            const std::uint32_t rank = m_rowColumnRanks[cells[i].column];
            std::size_t j = order.size();
            order.push_back(static_cast<std::uint32_t>(i));
            if (cells.size() > kMostInsertedCells) continue;
            for (; j > 0 && m_rowColumnRanks[cells[order[j - 1]].column] > rank; --j) order[j] = order[j - 1];
            order[j] = static_cast<std::uint32_t>(i);
        }
        if (cells.size() > kMostInsertedCells)
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return m_rowColumnRanks[cells[a].column] < m_rowColumnRanks[cells[b].column];
            });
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
        if (cell.size >= kTakenText && cell.size > largest && cell.text >= m_readBuffer.data() &&
            cell.text < m_readBuffer.data() + m_readBuffer.size()) {
            largest = cell.size;
            for (SymbolRows::Cell& earlier : m_rowCells) earlier.source = nullptr;
            m_rowCells.push_back(cell);
            m_rowCells.back().source = &m_readBuffer;
        } else {
            m_rowCells.push_back(cell);
        }
    }
    // The read buffer goes with the row, which then holds its largest text without a copy.
    StoreCells();
    m_pendingCells.clear();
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

bool SymbolSearch::FillRow(SearchPlugin::CRow& row) {
    ForEachStep<kSymbolSteps>([&](auto step) { DeliverStep<decltype(step)::value>(); });
    m_cells.WriteInto(row, m_templates);
    return !AtEnd();
}

template <std::size_t I>
inline void SymbolSearch::DeliverStep() {
    constexpr const SSymbolStep& step = kSymbolSteps[I];
    if constexpr (step.when == ESymbolStepTime::kParsed) {
        // The stored row holds the cells of every parsed step, the last of each column, in column
        // order; a taken text moves on rather than being copied.
        if constexpr (I == 0)
            m_current = m_rows.Read(m_current, [&](std::uint32_t column, const char* text, std::size_t size,
                                                   std::string* source) {
                if (source != nullptr)
                    m_cells.Add(m_rowColumns[column], std::move(*source));
                else
                    m_cells.Add(m_rowColumns[column], std::string(text, size));
            });
    } else if constexpr (step.form == ESymbolForm::kPlace) {
        m_cells.Lend(m_delivered.columns[I], m_delivered.placeText);
    } else if constexpr (step.form == ESymbolForm::kUninitialized) {
        m_cells.Lend(m_delivered.columns[I], m_uninitialized);
    } else {
        static_assert(step.when == ESymbolStepTime::kParsed, "every delivered form is written");
    }
}

}  // namespace FreeFormSearch
