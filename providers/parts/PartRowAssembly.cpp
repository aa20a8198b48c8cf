// The assembly of one part's row: library and parts database data, property columns, completed
// symbol references and the place information.

#include <deque>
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

constexpr const char* kSymbolColumn = "Symbol";
constexpr const char* kPartNumberColumn = "Part Number";
constexpr const char* kCellColumn = "Cell";

}  // namespace

bool CPdbDataProvider::Impl::FillRow(SearchPlugin::CRow& row) {
    if (m_index < 0 || m_index >= m_partNumbers.GetSize() || m_partsDB == nullptr) {
        EndSearch();
        return false;
    }

    const std::string partNumber = m_partNumbers[m_index].Str();
    const char* const part = partNumber.c_str();
    m_libPart->SetWorkingPartNumber(part);

    // The "Symbol" cell is always rewritten below from what this part names; a reused row must not
    // lend it the previous part's symbols.
    {
        const auto symbol = m_columns->find(SearchPlugin::CColumn(kSymbolColumn, 1));
        if (symbol != m_columns->end()) row.erase(symbol);
    }

    const auto write = [&](const std::string& column, std::string text) {
        row[GetColumn(column)] = std::move(text);
    };

    CString defaultSymbol;
    CString text;
    CStringArray list;
    int number = 0;

    // Library data: written whatever the queries give.
    write(kPartNumberColumn, partNumber);
    text.Empty();
    m_libPart->GetLabel(&text, nullptr);
    write("Part Label", text.Str());
    text.Empty();
    m_libPart->GetName(&text, nullptr);
    write("Part Name", text.Str());
    text.Empty();
    m_libPart->GetType(&text, nullptr);
    write("Part Type", text.Str());
    text.Empty();
    m_libPart->GetDesc(&text, nullptr);
    write("Description", text.Str());
    number = 0;
    m_libPart->GetTimestamp(&number, nullptr);
    write("Timestamp", std::to_string(number));

    // Parts database data: a query that gives 0 leaves its column out.
    text.Empty();
    if (m_partsDB->GetDefaultSymbolNameForPart(part, text) != 0) defaultSymbol = text;
    text.Empty();
    if (m_partsDB->GetTopCellForPart(part, text) != 0) write("Top Cell", text.Str());
    text.Empty();
    if (m_partsDB->GetBottomCellForPart(part, text) != 0) write("Bottom Cell", text.Str());
    list.RemoveAll();
    if (m_partsDB->GetAlternateCellNamesForPart(part, list) != 0)
        write("Alternate Cells", PrepareMultiValue(list, ""));
    text.Empty();
    if (m_partsDB->GetReferenceDesignatorPrefixForPart(part, text) != 0)
        write("Reference Designator Prefix", text.Str());
    number = 0;
    if (m_partsDB->GetHeightForPart(part, number) != 0) write("Height", std::to_string(number));
    number = 0;
    if (m_partsDB->GetUndersideSpaceForPart(part, number) != 0)
        write("Underside Space", std::to_string(number));
    list.RemoveAll();
    if (m_partsDB->GetSymbolGateNamesForPart(part, "", list) != 0)
        write("Symbol Gates", PrepareMultiValue(list, ""));
    list.RemoveAll();
    if (m_partsDB->GetGateNamesForPart(part, list) != 0) write("Part Gates", PrepareMultiValue(list, ""));

    {
        CStringArray numbers;
        CStringArray types;
        if (m_partsDB->GetPinNumbersAndPinTypesForPart(part, numbers, types) != 0)
            write("Pins", PinList(numbers, types));
    }
    {
        CStringArray names;
        CStringArray values;
        CArray<int, int> flags;
        m_partsDB->GetPartPropertiesForPart(part, names, values, flags);
        for (int i = 0; i < names.GetSize(); ++i) write(names[i].Str(), ValueAt(values, i));
    }

    if (m_libPart->HasCells(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetCellNames(&list, nullptr);
        write(kCellColumn, PrepareMultiValue(list, ""));
    }
    if (m_libPart->HasSymbols(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetSymbolNames(&list, nullptr);
        write(kSymbolColumn, PrepareMultiValue(list, defaultSymbol));
    }

    // Complete each symbol reference to the full names the library holds it under.
    const auto symbolColumn = GetColumn(kSymbolColumn);
    {
        std::vector<std::string> fullNames;
        for (const std::string& symbol : SearchPlugin::CMultiValueParser::ToStringVector(row[symbolColumn])) {
            std::vector<std::string> found = m_symbolNames->GetSymbols(symbol);
            fullNames.insert(fullNames.end(), std::make_move_iterator(found.begin()),
                             std::make_move_iterator(found.end()));
        }
        row[symbolColumn] = JoinMultiValue(fullNames.begin(), fullNames.end());
    }

    if (m_libPart->HasModels(nullptr) != 0) {
        list.RemoveAll();
        m_libPart->GetModelNames(&list, nullptr);
        write("Associated Models", PrepareMultiValue(list, ""));
    }
    list.RemoveAll();
    m_libPart->GetRBsWhichReferencePart(list, nullptr);
    {
        std::string blocks = PrepareMultiValue(list, "");
        if (!blocks.empty()) write("Associated ReuseBlocks", std::move(blocks));
    }

    SearchPlugin::PlaceInfo place;
    // Through the virtual table: the host's type under the provider's lock.
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = m_owner->GetType();
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
    if (!defaultSymbol.IsEmpty() || !row[symbolColumn].empty())
        place[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kSymbolColumn;
    if (!partNumber.empty()) place[SearchPlugin::PlaceInfo::PI_KEYWORD_PART] = kPartNumberColumn;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_CELL] = kCellColumn;
    write(SearchPlugin::PlaceInfo::PI_COLUMN_NAME, place.Serialize());
    write("Duplicated", "Uninitialized");

    ++m_index;
    if (m_index < m_partNumbers.GetSize()) return true;
    // The search is over: let go of its objects now, so that a finished search holds no
    // read snapshot of the files while the host sits idle. The next GetNext still gives false.
    EndSearch();
    return false;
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

std::string CPdbDataProvider::Impl::PrepareMultiValue(const CStringArray& values, CString preferred) {
    std::deque<std::string> ordered;
    for (int i = 0; i < values.GetSize(); ++i) {
        const CString& value = values[i];
        // With no preferred value only empty entries match; that needs no collation.
        const bool isPreferred =
            preferred.IsEmpty() ? value.IsEmpty() : value.CollateNoCase(preferred.GetString()) == 0;
        if (isPreferred)
            ordered.push_front(value.Str());
        else
            ordered.push_back(value.Str());
    }
    return JoinMultiValue(ordered.begin(), ordered.end());
}

}  // namespace FreeFormSearch
