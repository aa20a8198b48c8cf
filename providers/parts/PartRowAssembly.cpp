// The assembly of one part's row: library and parts database data, property columns, completed
// symbol references and the place information.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/parts/CPdbDataProviderImpl.h>
#include <ffsearch/providers/parts/JoinMultiValue.h>
#include <ffsearch/providers/parts/PartRowTexts.h>

namespace FreeFormSearch {

namespace {

// Names of the fixed columns, in the order of CPdbDataProvider::Impl::EFixedColumn.
const char* const kFixedColumnNames[] = {"Part Number",
                                         "Part Label",
                                         "Part Name",
                                         "Part Type",
                                         "Description",
                                         "Timestamp",
                                         "Top Cell",
                                         "Bottom Cell",
                                         "Alternate Cells",
                                         "Reference Designator Prefix",
                                         "Height",
                                         "Underside Space",
                                         "Symbol Gates",
                                         "Part Gates",
                                         "Pins",
                                         "Cell",
                                         "Symbol",
                                         "Associated Models",
                                         "Associated ReuseBlocks",
                                         SearchPlugin::PlaceInfo::PI_COLUMN_NAME,
                                         "Duplicated"};
static_assert(sizeof kFixedColumnNames / sizeof *kFixedColumnNames == 21, "one name per fixed column");

// The preferred value of the lists that prefer none: only their empty entries go first.
const CString kNoPreferred;

// ForEachPreferredFirst calls visit(entry) for the entries of `values` equal to `preferred`
// (ignoring case), the last of them first, then for the others in array order. With no preferred
// value only empty entries match, which needs no collation; otherwise each entry is compared once.
template <class Visit>
void ForEachPreferredFirst(const CStringArray& values, const CString& preferred, Visit visit) {
    const int count = values.GetSize();
    const bool collate = !preferred.IsEmpty();
    // Short lists keep their answers on the stack.
    constexpr int kOnStack = 64;
    bool onStack[kOnStack];
    std::vector<bool> onHeap;
    if (collate && count > kOnStack) onHeap.resize(static_cast<size_t>(count));
    for (int i = 0; collate && i < count; ++i) {
        const bool same = values[i].CollateNoCase(preferred.GetString()) == 0;
        if (count > kOnStack)
            onHeap[static_cast<size_t>(i)] = same;
        else
            onStack[i] = same;
    }
    const auto isPreferred = [&](int i) {
        if (!collate) return values[i].IsEmpty();
        return count > kOnStack ? static_cast<bool>(onHeap[static_cast<size_t>(i)]) : onStack[i];
    };
    for (int i = count - 1; i >= 0; --i)
        if (isPreferred(i)) visit(values[i]);
    for (int i = 0; i < count; ++i)
        if (!isPreferred(i)) visit(values[i]);
}

}  // namespace

bool CPdbDataProvider::Impl::FillRow(SearchPlugin::CRow& row) {
    if (m_index < 0 || m_index >= m_partNumbers.GetSize() || m_partsDB == nullptr) {
        EndSearch();
        return false;
    }

    // The array stays as it is until the search ends below, after the last use of the number.
    const std::string& partNumber = m_partNumbers[m_index].Str();
    const char* const part = partNumber.c_str();
    m_libPart->SetWorkingPartNumber(part);

    // The "Symbol" cell is always rewritten below from what this part names; a reused row must not
    // lend it the previous part's symbols.
    if (!row.empty()) {
        const std::optional<ColumnRef>& known = m_fixedColumns[kSymbolColumn];
        const auto symbol = known
                                ? known->column
                                : m_columns->find(SearchPlugin::CColumn(kFixedColumnNames[kSymbolColumn], 1));
        if (symbol != m_columns->end()) row.erase(symbol);
    }

    // The cells are gathered in the order of the steps (a later one replaces an earlier one of the
    // same column) and go into the row together at the end, in the row's order.
    m_cells.clear();
    const auto write = [&](EFixedColumn column, std::string&& text) {
        m_cells.emplace_back(&FixedColumn(column), std::move(text));
    };
    // lend writes a text that stays put until WriteCells, which copies it into the row.
    const auto lend = [&](EFixedColumn column, const std::string& text) {
        m_cells.emplace_back(&FixedColumn(column), &text);
    };
    // output gives the emptied output of the single-text query for `column`; lendOutput writes it.
    const auto output = [&](EFixedColumn column) -> CString& {
        m_texts[column].Empty();
        return m_texts[column];
    };
    const auto lendOutput = [&](EFixedColumn column) { lend(column, m_texts[column].Str()); };

    const CString* defaultSymbol = &kNoPreferred;
    CStringArray& list = m_list;
    int number = 0;

    // Library data: written whatever the queries give.
    lend(kPartNumberColumn, partNumber);
    m_libPart->GetLabel(&output(kPartLabelColumn), nullptr);
    lendOutput(kPartLabelColumn);
    m_libPart->GetName(&output(kPartNameColumn), nullptr);
    lendOutput(kPartNameColumn);
    m_libPart->GetType(&output(kPartTypeColumn), nullptr);
    lendOutput(kPartTypeColumn);
    m_libPart->GetDesc(&output(kDescriptionColumn), nullptr);
    lendOutput(kDescriptionColumn);
    number = 0;
    m_libPart->GetTimestamp(&number, nullptr);
    write(kTimestampColumn, std::to_string(number));

    // Parts database data: a query that gives 0 leaves its column out.
    m_defaultSymbol.Empty();
    if (m_partsDB->GetDefaultSymbolNameForPart(part, m_defaultSymbol) != 0) defaultSymbol = &m_defaultSymbol;
    if (m_partsDB->GetTopCellForPart(part, output(kTopCellColumn)) != 0) lendOutput(kTopCellColumn);
    if (m_partsDB->GetBottomCellForPart(part, output(kBottomCellColumn)) != 0) lendOutput(kBottomCellColumn);
    // A parts database list replaces the array's items only on success, which alone is read; the
    // items kept from the last part lend their room to the next.
    if (m_partsDB->GetAlternateCellNamesForPart(part, list) != 0)
        write(kAlternateCellsColumn, PrepareMultiValue(list, kNoPreferred));
    if (m_partsDB->GetReferenceDesignatorPrefixForPart(part, output(kRefDesPrefixColumn)) != 0)
        lendOutput(kRefDesPrefixColumn);
    number = 0;
    if (m_partsDB->GetHeightForPart(part, number) != 0) write(kHeightColumn, std::to_string(number));
    number = 0;
    if (m_partsDB->GetUndersideSpaceForPart(part, number) != 0)
        write(kUndersideSpaceColumn, std::to_string(number));
    if (m_partsDB->GetSymbolGateNamesForPart(part, "", list) != 0)
        write(kSymbolGatesColumn, PrepareMultiValue(list, kNoPreferred));
    if (m_partsDB->GetGateNamesForPart(part, list) != 0)
        write(kPartGatesColumn, PrepareMultiValue(list, kNoPreferred));

    if (m_partsDB->GetPinNumbersAndPinTypesForPart(part, m_pinNumbers, m_pinTypes) != 0)
        write(kPinsColumn, PinList(m_pinNumbers, m_pinTypes));

    // The values stay put until the next part's query.
    const bool hasProperties =
        m_partsDB->GetPartPropertiesForPart(part, m_propertyNames, m_propertyValues, m_propertyFlags) != 0;
    for (int i = 0; hasProperties && i < m_propertyNames.GetSize(); ++i)
        m_cells.emplace_back(&PropertyColumn(m_propertyNames[i].Str()), &ValueAt(m_propertyValues, i));

    if (m_libPart->HasCells(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetCellNames(&list, nullptr);
        write(kCellColumn, PrepareMultiValue(list, kNoPreferred));
    }
    // Complete each symbol reference to the full names the library holds it under: the multi-value
    // text of all full names, the delimiter, then each name tagged.
    std::string& symbols = m_symbols;
    symbols.assign(1, SearchPlugin::CDelimiters().Value());
    if (m_libPart->HasSymbols(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetSymbolNames(&list, nullptr);
        // The list's own cell would be replaced below by what it names, and its text parses back
        // into these names in this order, so they are completed straight from the list.
        ForEachPreferredFirst(list, *defaultSymbol,
                              [&](const CString& symbol) { symbols += CompletedSymbol(symbol.Str()); });
    } else {
        // A property of that name is the same column under another ColumnRef.
        const auto symbolColumn = FixedColumn(kSymbolColumn).column;
        for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell)
            if (cell->column->column == symbolColumn) {
                for (const std::string& symbol :
                     SearchPlugin::CMultiValueParser::ToStringVector(cell->Text()))
                    symbols += CompletedSymbol(symbol);
                break;
            }
    }
    if (symbols.size() == 1) symbols.clear();
    const bool hasSymbols = !symbols.empty();
    lend(kSymbolColumn, symbols);

    if (m_libPart->HasModels(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetModelNames(&list, nullptr);
        write(kModelsColumn, PrepareMultiValue(list, kNoPreferred));
    }
    list.RemoveAll();
    m_libPart->GetRBsWhichReferencePart(list, nullptr);
    {
        std::string blocks = PrepareMultiValue(list, kNoPreferred);
        if (!blocks.empty()) write(kReuseBlocksColumn, std::move(blocks));
    }

    // Through the virtual table: the host's type under the provider's lock.
    const char* const type = m_owner->GetType();
    lend(kPlaceInfoColumn, PlaceText(type != nullptr ? type : "", !defaultSymbol->IsEmpty() || hasSymbols,
                                     !partNumber.empty()));
    static const std::string kDuplicated = "Uninitialized";
    lend(kDuplicatedColumn, kDuplicated);
    WriteCells(row);

    ++m_index;
    if (m_index < m_partNumbers.GetSize()) return true;
    // The search is over: let go of its objects now, so that a finished search holds no
    // read snapshot of the files while the host sits idle. The next GetNext still gives false.
    EndSearch();
    return false;
}

void CPdbDataProvider::Impl::WriteCells(SearchPlugin::CRow& row) {
    if (!row.empty()) {
        // A reused row: each cell replaces what the row holds, in the order of the steps.
        for (PendingCell& cell : m_cells) {
            if (cell.borrowed != nullptr)
                row.insert_or_assign(cell.column->column, *cell.borrowed);
            else
                row.insert_or_assign(cell.column->column, std::move(cell.text));
        }
        m_cells.clear();
        return;
    }
    // A fresh row takes the plan's tree of its columns, whose cells are then filled in the row's
    // order.
    const CellPlan& plan = CurrentPlan();
    row = plan.row;
    auto node = row.begin();
    for (const std::uint32_t index : plan.order) {
        PendingCell& cell = m_cells[index];
        if (cell.borrowed != nullptr)
            node->second = *cell.borrowed;
        else
            node->second = std::move(cell.text);
        ++node;
    }
    m_cells.clear();
}

const CPdbDataProvider::Impl::CellPlan& CPdbDataProvider::Impl::CurrentPlan() {
    const auto sameColumns = [this](const CellPlan& plan) {
        return plan.written.size() == m_cells.size() &&
               std::equal(
                   plan.written.begin(), plan.written.end(), m_cells.begin(),
                   [](const ColumnRef* column, const PendingCell& cell) { return column == cell.column; });
    };
    for (const CellPlan& plan : m_plans)
        if (sameColumns(plan)) return plan;

    CellPlan plan;
    for (const PendingCell& cell : m_cells) plan.written.push_back(cell.column);
    std::vector<std::uint32_t> order(m_cells.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const SearchPlugin::SColumnIteratorComparer before;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return before(m_cells[a].column->column, m_cells[b].column->column);
    });
    // A property named like another column is a ColumnRef of its own on the same column.
    for (size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || m_cells[order[i]].column->column != m_cells[order[i + 1]].column->column)
            plan.order.push_back(order[i]);
    for (const std::uint32_t index : plan.order)
        plan.row.emplace_hint(plan.row.end(), m_cells[index].column->column, std::string());

    // A search meets few sequences; should it meet many, the plans start over.
    constexpr size_t kMostPlans = 64;
    if (m_plans.size() == kMostPlans) m_plans.clear();
    m_plans.push_back(std::move(plan));
    return m_plans.back();
}

const std::string& CPdbDataProvider::Impl::CompletedSymbol(const std::string& symbol) {
    const auto known = m_completedSymbols.find(symbol);
    if (known != m_completedSymbols.end()) return known->second;
    std::string tagged;
    for (const std::string& name : m_symbolNames->GetSymbols(symbol)) AppendTagged(tagged, name);
    // Parts share few symbols; should a search meet many, the answers kept start over.
    constexpr size_t kMostCompletedSymbols = 8192;
    if (m_completedSymbols.size() == kMostCompletedSymbols) m_completedSymbols.clear();
    return m_completedSymbols.emplace(symbol, std::move(tagged)).first->second;
}

const std::string& CPdbDataProvider::Impl::PlaceText(const char* type, bool hasSymbol, bool hasPart) {
    PlaceTextMemo& memo = m_placeText;
    if (memo.valid && memo.type == type && memo.hasSymbol == hasSymbol && memo.hasPart == hasPart)
        return memo.text;
    SearchPlugin::PlaceInfo place;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = type;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
    if (hasSymbol) place[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kFixedColumnNames[kSymbolColumn];
    if (hasPart) place[SearchPlugin::PlaceInfo::PI_KEYWORD_PART] = kFixedColumnNames[kPartNumberColumn];
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_CELL] = kFixedColumnNames[kCellColumn];
    memo = {true, type, hasSymbol, hasPart, place.Serialize()};
    return memo.text;
}

CPdbDataProvider::Impl::ColumnRef& CPdbDataProvider::Impl::LookUpFixedColumn(EFixedColumn column) {
    std::optional<ColumnRef>& found = m_fixedColumns[column];
    found = ColumnRef{GetColumn(kFixedColumnNames[column])};
    return *found;
}

CPdbDataProvider::Impl::ColumnRef& CPdbDataProvider::Impl::PropertyColumn(const std::string& name) {
    const auto found = m_propertyColumns.find(name);
    if (found != m_propertyColumns.end()) return found->second;
    return m_propertyColumns.emplace(name, ColumnRef{GetColumn(name)}).first->second;
}

SearchPlugin::CColumnSet::const_iterator CPdbDataProvider::Impl::GetColumn(const std::string& name) {
    SearchPlugin::CColumnSet& columns = *m_columns;
    SearchPlugin::CColumn column(name, 1);
    auto it = columns.find(column);
    if (it != columns.end()) return it;
    it = columns.insert(std::move(column)).first;
    if (m_observer != nullptr) m_observer->OnColumnAdded();
    return it;
}

std::string CPdbDataProvider::Impl::PrepareMultiValue(const CStringArray& values, const CString& preferred) {
    const int count = values.GetSize();
    if (count == 0) return std::string();
    // Room for the entries, their delimiters and an escape or two; a longer text still fits.
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += values[i].Str().size() + 2;
    std::string text;
    text.reserve(size);
    text += SearchPlugin::CDelimiters().Value();
    ForEachPreferredFirst(values, preferred, [&](const CString& value) { AppendTagged(text, value.Str()); });
    return text;
}

}  // namespace FreeFormSearch
