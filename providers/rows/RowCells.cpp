#include <ffsearch/providers/rows/RowCells.h>
#include <ffsearch/providers/rows/RowTemplates.h>

namespace FreeFormSearch {

const CellText* RowCells::Last(Column column) const {
    for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell)
        if (cell->column == column) return &cell->text;
    return nullptr;
}

void RowCells::WriteInto(SearchPlugin::CRow& row, RowTemplates& templates) {
    if (!row.empty()) {
        // A reused row: each cell replaces what the row holds, in the order written.
        for (Cell& cell : m_cells) cell.text.MoveTo(row[cell.column]);
    } else {
        const RowTemplates::Template& shape =
            templates.Get(m_cells.size(), [this](size_t i) { return m_cells[i].column; });
        row = shape.row;
        auto node = row.begin();
        for (const std::uint32_t index : shape.order) {
            m_cells[index].text.MoveTo(node->second);
            ++node;
        }
    }
    Drop();
}

}  // namespace FreeFormSearch
