// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <ffsearch/host/ColumnSet.h>

namespace FreeFormSearch {

// RowTemplates keeps, for each sequence of columns that the rows of a search write, a template: a
// row of those columns with empty cells, and which of the written cells goes into each of its
// nodes. Copying a template makes a row's tree without comparing a column, and its cells are then
// filled in the row's order. A search meets few sequences, so each is worked out once.
//
// The columns are iterators into column sets, which keep their order as they grow, so a template
// stays right while the sets live; Clear when the search ends. Columns of one name are one node
// of the row even when they come from two sets. Owned by the assembling object; not thread-safe.
class RowTemplates {
public:
    using Column = SearchPlugin::CColumnSet::const_iterator;

    struct Template {
        // The columns in the order they were written: the key.
        std::vector<Column> written;
        // For each node of `row` in order, the index into `written` of the cell it takes: of
        // several cells of one column (or name), the last written.
        std::vector<std::uint32_t> order;
        SearchPlugin::CRow row;
    };

    // Get gives the template of the `count` columns that columnAt(0), ..., columnAt(count - 1)
    // give, in the order written; it is valid until the next Get or Clear.
    template <class ColumnAt>
    const Template& Get(std::size_t count, ColumnAt columnAt) {
        const auto same = [&](const Template& known) {
            if (known.written.size() != count) return false;
            for (std::size_t i = 0; i < count; ++i)
                if (known.written[i] != columnAt(i)) return false;
            return true;
        };
        if (m_last < m_templates.size() && same(m_templates[m_last])) return m_templates[m_last];
        for (std::size_t i = 0; i < m_templates.size(); ++i)
            if (same(m_templates[i])) {
                m_last = i;
                return m_templates[i];
            }
        std::vector<Column> written(count);
        for (std::size_t i = 0; i < count; ++i) written[i] = columnAt(i);
        return Add(std::move(written));
    }

    void Clear() {
        m_templates.clear();
        m_last = 0;
    }

private:
    const Template& Add(std::vector<Column>&& written);

    std::vector<Template> m_templates;
    std::size_t m_last = 0;
};

}  // namespace FreeFormSearch
