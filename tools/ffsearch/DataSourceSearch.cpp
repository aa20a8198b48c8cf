#include "tools/ffsearch/DataSourceSearch.h"

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>

namespace ffsearch {
namespace {

// The columns that the providers fill with multi-value text.
const SearchPlugin::CNameSet& ProviderListColumns() {
    static const SearchPlugin::CNameSet kColumns = {
        "Alternate Cells", "Associated Models", "Associated ReuseBlocks", "Cell", "Part Gates",
        "Symbol",          "Symbol Gates"};
    return kColumns;
}

constexpr const char* kDuplicatedColumn = "Duplicated";

// The search's own observer: the host only needs the column set, which it reads after the search.
class CColumnObserver final : public SearchPlugin::IDataProviderObserver {
public:
    void OnColumnAdded() override {}
};

}  // namespace

SResultRow DecodeRow(const SearchPlugin::CRow& row, const SearchPlugin::CNameSet& listColumns) {
    SResultRow result;
    for (const auto& [column, text] : row) {
        const std::string& name = column->first;
        if (name == SearchPlugin::PlaceInfo::PI_COLUMN_NAME) {
            result.hasPlaceInfo = SearchPlugin::PlaceInfo::Parse(text, result.placeInfo);
            continue;
        }
        if (name == kDuplicatedColumn) continue;
        SCell cell;
        cell.isList = listColumns.count(name) != 0;
        if (cell.isList)
            cell.values = SearchPlugin::CMultiValueParser::ToStringVector(text);
        else
            cell.values.push_back(text);
        result.cells[name] = std::move(cell);
    }
    return result;
}

std::vector<std::string> ShownColumns(const SearchPlugin::CColumnSet& columns) {
    std::vector<std::string> shown;
    for (const auto& column : columns) {
        if (column.first == SearchPlugin::PlaceInfo::PI_COLUMN_NAME || column.first == kDuplicatedColumn)
            continue;
        shown.push_back(column.first);
    }
    return shown;
}

SResultBlock SearchDataSource(CHostDataSource& dataSource, const CTextMatcher& matcher,
                              const SColumnChoice& choice, CProgressLine& progress) {
    SResultBlock block;
    block.type = dataSource.GetTypeName();
    block.name = dataSource.GetName();

    dataSource.InitConfiguration();
    const auto configuration = dataSource.GetConfiguration();
    SearchPlugin::CNameSet loaded;
    std::vector<std::string> keyColumns, otherColumns;
    for (const auto& [name, flags] : *configuration) {
        if (!flags.load) continue;
        loaded.insert(name);
        (flags.keyColumn ? keyColumns : otherColumns).push_back(name);
    }
    SearchPlugin::CNameSet listColumns = ProviderListColumns();
    const auto configuredLists = configuration->GetMultiValueColumns();
    listColumns.insert(configuredLists.begin(), configuredLists.end());

    SearchPlugin::IDataProvider& provider = dataSource.Provider();
    CColumnObserver observer;
    progress.Update(dataSource.Label(), 0, 0);
    bool more = provider.GetFirst(observer, block.name);
    while (more) {
        SearchPlugin::CRow row;
        // The call that delivers the last row gives false, so the row is taken whatever it returns.
        more = provider.GetNext(row);
        if (row.empty()) continue;
        ++block.scanned;
        SResultRow decoded = DecodeRow(row, listColumns);
        if (matcher.Matches(decoded.cells, loaded)) block.rows.push_back(std::move(decoded));
        progress.Update(dataSource.Label(), block.scanned, block.rows.size());
    }

    const auto found = ShownColumns(provider.Columns(block.name));
    dataSource.AddPropertyNames(SearchPlugin::CNameSet(found.begin(), found.end()));
    if (!choice.named.empty()) {
        block.columns = choice.named;
    } else if (choice.all) {
        block.columns = found;
    } else {
        block.columns = keyColumns;
        block.columns.insert(block.columns.end(), otherColumns.begin(), otherColumns.end());
    }
    return block;
}

}  // namespace ffsearch
