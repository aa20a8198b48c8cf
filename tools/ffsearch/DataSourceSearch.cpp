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

// CColumnObserver counts the columns that the provider added; the search reads their names from
// the rows that carry them, as the column set may not be asked during a search.
class CColumnObserver final : public SearchPlugin::IDataProviderObserver {
public:
    void OnColumnAdded() override { ++added; }
    std::size_t added = 0;
};

}  // namespace

bool IsShownColumn(const std::string& name) {
    return name != SearchPlugin::PlaceInfo::PI_COLUMN_NAME && name != kDuplicatedColumn;
}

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

SSearchPlan PlanSearch(CHostDataSource& dataSource, const SColumnChoice& choice) {
    SSearchPlan plan;
    plan.dataSource = &dataSource;
    plan.choice = choice;
    dataSource.InitConfiguration();
    const auto configuration = dataSource.GetConfiguration();
    std::vector<std::string> keyColumns, otherColumns;
    for (const auto& [name, flags] : *configuration) {
        plan.configured.insert(name);
        if (!flags.load) continue;
        plan.loaded.insert(name);
        (flags.keyColumn ? keyColumns : otherColumns).push_back(name);
    }
    plan.listColumns = ProviderListColumns();
    const auto configuredLists = configuration->GetMultiValueColumns();
    plan.listColumns.insert(configuredLists.begin(), configuredLists.end());
    if (!choice.named.empty()) {
        plan.columns = choice.named;
    } else if (!choice.all) {
        plan.columns = keyColumns;
        plan.columns.insert(plan.columns.end(), otherColumns.begin(), otherColumns.end());
    }
    return plan;
}

SSearchOutcome SearchDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                IResultWriter& writer, CProgressLine& progress) {
    CHostDataSource& dataSource = *plan.dataSource;
    SSearchOutcome outcome;
    SBlockStart start;
    start.type = dataSource.GetTypeName();
    start.name = dataSource.GetName();
    start.columns = plan.columns;
    start.allColumns = plan.choice.all;
    writer.BeginBlock(start);

    SearchPlugin::IDataProvider& provider = dataSource.Provider();
    // Every column is either in the set before the search or added during it, as the observer tells.
    SearchPlugin::CNameSet known;
    for (const auto& column : provider.Columns(start.name)) known.insert(column.first);
    const std::size_t before = known.size();
    CColumnObserver observer;
    progress.Update(dataSource.Label(), 0, 0);
    bool more = provider.GetFirst(observer, start.name);
    while (more) {
        SearchPlugin::CRow row;
        // The call that delivers the last row gives false, so the row is taken whatever it returns.
        more = provider.GetNext(row);
        if (known.size() < before + observer.added)
            for (const auto& cell : row) known.insert(cell.first->first);
        if (row.empty()) continue;
        ++outcome.scanned;
        const SResultRow decoded = DecodeRow(row, plan.listColumns);
        if (matcher.Matches(decoded.cells, loadedOnly ? &plan.loaded : nullptr)) {
            ++outcome.matched;
            writer.WriteRow(decoded);
        }
        progress.Update(dataSource.Label(), outcome.scanned, outcome.matched);
    }

    for (const std::string& name : known)
        if (IsShownColumn(name)) outcome.found.insert(name);
    dataSource.AddPropertyNames(outcome.found);
    SBlockEnd end;
    end.scanned = outcome.scanned;
    end.matched = outcome.matched;
    end.columns.assign(outcome.found.begin(), outcome.found.end());
    // A table is written now; the progress line must not stand in its way on a shared terminal.
    progress.Finish();
    writer.EndBlock(end);
    return outcome;
}

}  // namespace ffsearch
