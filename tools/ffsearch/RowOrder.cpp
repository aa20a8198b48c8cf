#include "tools/ffsearch/RowOrder.h"

#include <algorithm>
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
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            const int digits = a.compare(i, endA - i, b, j, endB - j);
            if (digits != 0) return digits;
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return a.compare(b);
}

// The sort value of a row: the first value of its cell in `column`, empty when it has none.
const std::string& SortValue(const SResultRow& row, const std::string& column) {
    static const std::string kNone;
    const auto cell = row.cells.find(column);
    return cell == row.cells.end() || cell->second.values.empty() ? kNone : cell->second.values.front();
}

}  // namespace

bool SortsBefore(const std::string& a, const std::string& b, bool descending) {
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    SQuantity x, y;
    const bool isQuantityA = ReadQuantity(a, x), isQuantityB = ReadQuantity(b, y);
    if (isQuantityA != isQuantityB) return isQuantityA != descending;
    int order = isQuantityA ? CompareQuantities(x.value, y.value) : 0;
    if (order == 0) order = NaturalCompare(a, b);
    return descending ? order > 0 : order < 0;
}

COrderedWriter::COrderedWriter(IResultWriter& inner, SRowOrder order)
    : m_inner(inner), m_order(std::move(order)) {}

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
    // The sort column was decoded for the sort alone when the writer does not show it.
    if (m_order.sortColumn.empty() || m_inner.NeedsColumn(m_order.sortColumn) ||
        row.cells.count(m_order.sortColumn) == 0) {
        m_inner.WriteRow(row);
        return;
    }
    SResultRow shown = row;
    shown.cells.erase(m_order.sortColumn);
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
        std::stable_sort(m_held.begin(), m_held.end(), [&](const SResultRow& a, const SResultRow& b) {
            return SortsBefore(SortValue(a, m_order.sortColumn), SortValue(b, m_order.sortColumn),
                               m_order.descending);
        });
        for (const SResultRow& row : m_held) {
            if (!Takes()) break;
            Pass(row);
        }
        m_held.clear();
    }
    SBlockEnd passed = end;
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
    return m_inner.NeedsColumn(name) || SearchPlugin::CompareNoCase(name, m_order.sortColumn) == 0;
}

bool COrderedWriter::WantsRows() const {
    if (m_order.limit != 0 && m_total >= m_order.limit) return false;
    return !m_order.sortColumn.empty() || m_order.maxCount == 0 || m_inBlock < m_order.maxCount;
}

}  // namespace ffsearch
