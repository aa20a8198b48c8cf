/*
 * Sits between a source of result rows and another writer, ordering the rows within a block and
 * cutting them to a bound per block and one over all blocks. Without a sort column, rows pass on
 * as they come; with one, they are held until EndBlock sorts and forwards them, so the bounds keep
 * the first rows of the sorted order, not the first to arrive. Calls must run BeginBlock,
 * WriteRow, EndBlock: the block's count restarts there, while the total runs on.
 */
#include "tools/ffsearch/RowOrder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "tools/ffsearch/Quantity.h"

namespace ffsearch {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// NaturalCompare orders texts ignoring ASCII letter case, with runs of digits compared by their
// number (leading zeros aside); texts equal so are ordered by their bytes.
int NaturalCompare(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // With leading zeros gone, the longer run is the larger number, so runs of whatever
            // length compare without conversion or overflow: "R10" against "R9" has 2 digits
            // against 1 and gives 1.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            const int digits = a.compare(i, endA - i, b, j, endB - j);
            if (digits != 0) return digits;
            i = endA;
            j = endB;
            continue;
        }
        // Unsigned, so that bytes above 0x7F sort after ASCII even where char is signed.
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // "R01" and "R1" get here as equals; '0' < '1' puts "R01" first, and only identical texts give
    // 0.
    return a.compare(b);
}

// The sort value of a row: the first value of its cell in `column`, empty when it has none.
const std::string& SortValue(const SResultRow& row, const std::string& column) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    const auto cell = row.cells.find(column);
    return cell == row.cells.end() || cell->second.values.empty() ? kNone : cell->second.values.front();
}

}  // namespace

bool SortsBefore(const std::string& a, const std::string& b, bool descending) {
    // Settled before `descending` is looked at, so empty texts come last in both directions; two
    // empty ones give false, as a sort's comparison must.
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    SQuantity x, y;
    const bool isQuantityA = ReadQuantity(a, x), isQuantityB = ReadQuantity(b, y);
    // Quantities come before other texts when ascending and after them when descending.
    if (isQuantityA != isQuantityB) return isQuantityA != descending;
    int order = isQuantityA ? CompareQuantities(x.value, y.value) : 0;
    if (order == 0) order = NaturalCompare(a, b);
    return descending ? order > 0 : order < 0;
}

COrderedWriter::COrderedWriter(IResultWriter& inner, SRowOrder order, const CTextMatcher* matcher)
    : m_inner(inner),
      m_order(std::move(order)),
      m_matcher(matcher),
      m_byRelevance(matcher != nullptr && SearchPlugin::EqualsNoCase(m_order.sortColumn, kRelevance)) {}

void COrderedWriter::BeginBlock(const SBlockStart& block) {
    m_held.clear();
    m_inBlock = 0;
    m_inner.BeginBlock(block);
}

bool COrderedWriter::Takes() const {
    return (m_order.maxCount == 0 || m_inBlock < m_order.maxCount) &&
           (m_order.limit == 0 || m_total < m_order.limit);
}

void COrderedWriter::Pass(const SResultRow& row) {
    ++m_inBlock;
    ++m_total;
    // A sort may have needed cells that the writer does not show; they are left out.
    if (m_order.sortColumn.empty()) {
        m_inner.WriteRow(row);
        return;
    }
    SResultRow shown = row;
    for (auto cell = shown.cells.begin(); cell != shown.cells.end();)
        cell = m_inner.NeedsColumn(cell->first) ? std::next(cell) : shown.cells.erase(cell);
    m_inner.WriteRow(shown);
}

void COrderedWriter::WriteRow(const SResultRow& row) {
    if (!m_order.sortColumn.empty())
        m_held.push_back(row);
    else if (Takes())
        Pass(row);
}

void COrderedWriter::EndBlock(const SBlockEnd& end) {
    if (!m_order.sortColumn.empty()) {
        // Indices are sorted instead of the rows, and relevance is worked out once per row, not at
        // each comparison.
        std::vector<std::size_t> order(m_held.size());
        std::vector<int> relevance(m_byRelevance ? m_held.size() : 0);
        for (std::size_t i = 0; i < m_held.size(); ++i) {
            order[i] = i;
            if (m_byRelevance) relevance[i] = m_matcher->Relevance(m_held[i].cells);
        }
        // Stable, so rows that compare equal keep their order of arrival. Relevance runs the other
        // way from columns: 5 comes before 2 unless `descending` is set.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (m_byRelevance)
                return m_order.descending ? relevance[a] < relevance[b] : relevance[a] > relevance[b];
            return SortsBefore(SortValue(m_held[a], m_order.sortColumn),
                               SortValue(m_held[b], m_order.sortColumn), m_order.descending);
        });
        for (const std::size_t i : order) {
            if (!Takes()) break;
            Pass(m_held[i]);
        }
        m_held.clear();
    }
    SBlockEnd passed = end;
    // The inner writer is told how many rows were passed on: 10 held rows with a maxCount of 3 and
    // no limit give 3.
    passed.matched = m_inBlock;
    m_inBlock = 0;  // WantsRows now speaks of the next data source
    m_inner.EndBlock(passed);
}

void COrderedWriter::Finish() {
    m_inner.Finish();
}

bool COrderedWriter::NeedsPlaceInfo() const {
    return m_inner.NeedsPlaceInfo();
}

bool COrderedWriter::NeedsColumn(const std::string& name) const {
    // Relevance looks at every cell in which a term may have matched.
    return m_byRelevance || m_inner.NeedsColumn(name) || SearchPlugin::EqualsNoCase(name, m_order.sortColumn);
}

bool COrderedWriter::NeedsColumnIn(const SBlockStart& block, const std::string& name) const {
    return m_byRelevance || m_inner.NeedsColumnIn(block, name) ||
           SearchPlugin::EqualsNoCase(name, m_order.sortColumn);
}

bool COrderedWriter::WantsRows() const {
    if (m_order.limit != 0 && m_total >= m_order.limit) return false;
    // When sorting, a full maxCount can't stop the block, since a later row may still sort ahead
    // of those held.
    return !m_order.sortColumn.empty() || m_order.maxCount == 0 || m_inBlock < m_order.maxCount;
}

}  // namespace ffsearch
