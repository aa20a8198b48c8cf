#include <algorithm>
#include <numeric>
#include <string>

#include <ffsearch/providers/rows/RowTemplates.h>

namespace FreeFormSearch {

const RowTemplates::Template& RowTemplates::Add(std::vector<Column>&& written) {
    Template made;
    made.written = std::move(written);
    std::vector<std::uint32_t> order(made.written.size());
    std::iota(order.begin(), order.end(), 0u);
    const SearchPlugin::SColumnIteratorComparer before;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return before(made.written[a], made.written[b]);
    });
    // Of the cells of one column, which sort together in the order written, the last one counts.
    // Columns of one name count as one even from two sets, as the row's map holds one of them.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || before(made.written[order[i]], made.written[order[i + 1]]))
            made.order.push_back(order[i]);
    for (const std::uint32_t index : made.order)
        made.row.emplace_hint(made.row.end(), made.written[index], std::string());

    // Should a search meet many sequences, the templates start over.
    constexpr std::size_t kMostTemplates = 64;
    if (m_templates.size() == kMostTemplates) Clear();
    m_templates.push_back(std::move(made));
    m_last = m_templates.size() - 1;
    return m_templates.back();
}

}  // namespace FreeFormSearch
