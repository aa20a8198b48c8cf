#include "tools/ffsearch/DataSourceSearch.h"

#include <unordered_map>
#include <utility>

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

// SDecoding says how a row's cells of one column are decoded: at all, and as a list of values.
struct SDecoding {
    bool decoded = false;
    bool isList = false;
};

// CColumnKinds remembers, per column of the provider's column set, how the search reads its cells,
// so that a row is matched without looking its column names up in the name sets again.
class CColumnKinds final {
public:
    struct SKind {
        std::string name;       // the column's name when it was seen, should its entry be replaced
        bool searched = false;  // its cells are matched
        SDecoding written;      // how its cells are decoded for the writer
    };

    CColumnKinds(const SSearchPlan& plan, bool loadedOnly, const IResultWriter& writer)
        : m_plan(plan), m_loadedOnly(loadedOnly), m_writer(writer) {}

    const SKind& Of(const SearchPlugin::CColumnSet::const_iterator& column) {
        SKind& kind = m_kinds[&*column];
        if (kind.name.empty() || kind.name != column->first) {
            const std::string& name = column->first;
            kind.name = name;
            kind.searched = IsShownColumn(name) && (!m_loadedOnly || m_plan.loaded.count(name) != 0);
            kind.written.isList = m_plan.listColumns.count(name) != 0;
            kind.written.decoded = IsShownColumn(name) && m_writer.NeedsColumn(name);
        }
        return kind;
    }

private:
    const SSearchPlan& m_plan;
    bool m_loadedOnly;
    const IResultWriter& m_writer;
    std::unordered_map<const SearchPlugin::CColumn*, SKind> m_kinds;
};

// Decode turns a provider's row into the host's view, each cell as `kinds` says it is written, the
// place information parsed only `withPlaceInfo`.
SResultRow Decode(const SearchPlugin::CRow& row, bool withPlaceInfo, CColumnKinds& kinds) {
    SResultRow result;
    for (const auto& [column, text] : row) {
        if (column->first == SearchPlugin::PlaceInfo::PI_COLUMN_NAME) {
            if (withPlaceInfo) result.hasPlaceInfo = SearchPlugin::PlaceInfo::Parse(text, result.placeInfo);
            continue;
        }
        const SDecoding& how = kinds.Of(column).written;
        if (!how.decoded) continue;
        SCell& cell = result.cells[column->first];
        cell.isList = how.isList;
        if (cell.isList)
            cell.values = SearchPlugin::CMultiValueParser::ToStringVector(text);
        else
            cell.values.push_back(text);
    }
    return result;
}

}  // namespace

bool IsShownColumn(const std::string& name) {
    return name != SearchPlugin::PlaceInfo::PI_COLUMN_NAME && name != kDuplicatedColumn;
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

namespace {

// CBlockSearch is the search of one data source's rows, wherever they come from: it begins the
// writer's block, matches each row as the provider gave it, decodes and writes those that match,
// and ends the block.
class CBlockSearch final {
public:
    CBlockSearch(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly, IResultWriter& writer,
                 CProgressLine& progress)
        : m_plan(plan),
          m_matcher(matcher),
          m_writer(writer),
          m_progress(progress),
          m_label(plan.dataSource->Label()),
          m_kinds(plan, loadedOnly, writer),
          m_withPlaceInfo(writer.NeedsPlaceInfo()) {
        SBlockStart start;
        start.type = plan.dataSource->GetTypeName();
        start.name = plan.dataSource->GetName();
        start.columns = plan.columns;
        start.allColumns = plan.choice.all;
        writer.BeginBlock(start);
        progress.Update(m_label, 0, 0);
    }

    // Offer matches one non-empty row; `scanned` is the number of rows read so far, this one included.
    void Offer(const SearchPlugin::CRow& row, std::size_t scanned) {
        // A row is matched as the provider gave it and decoded only when it is written.
        m_searched.clear();
        for (const auto& [column, text] : row) {
            const CColumnKinds::SKind& kind = m_kinds.Of(column);
            if (kind.searched) m_searched.push_back({text, kind.written.isList});
        }
        if (m_matcher.Matches(m_searched)) {
            // Rows written before a restart are matched again but not written again.
            if (++m_outcome.matched > m_written) m_writer.WriteRow(Decode(row, m_withPlaceInfo, m_kinds));
        }
        m_progress.Update(m_label, scanned, m_outcome.matched);
    }

    // Restart begins the rows anew from a source that gives the same rows in the same order: the
    // rows matched so far are not written again.
    void Restart() {
        m_written = m_outcome.matched;
        m_outcome.matched = 0;
    }

    // End reports the columns the search found (`found`, shown ones only) to the data source and
    // ends the block, telling that `scanned` rows were read.
    SSearchOutcome End(SearchPlugin::CNameSet found, std::size_t scanned) {
        m_outcome.scanned = scanned;
        m_outcome.found = std::move(found);
        m_plan.dataSource->AddPropertyNames(m_outcome.found);
        SBlockEnd end;
        end.scanned = m_outcome.scanned;
        end.matched = m_outcome.matched;
        end.columns.assign(m_outcome.found.begin(), m_outcome.found.end());
        // A table is written now; the progress line must not stand in its way on a shared terminal.
        m_progress.Finish();
        m_writer.EndBlock(end);
        return m_outcome;
    }

private:
    const SSearchPlan& m_plan;
    const CTextMatcher& m_matcher;
    IResultWriter& m_writer;
    CProgressLine& m_progress;
    const std::string m_label;
    CColumnKinds m_kinds;
    const bool m_withPlaceInfo;
    SSearchOutcome m_outcome;
    std::size_t m_written = 0;  // rows matched and written before a restart
    std::vector<CTextMatcher::SCellText> m_searched;  // reused from row to row
};

// ProviderPass has the data source's provider give every row to `search`, and to `record`.
SSearchOutcome ProviderPass(const SSearchPlan& plan, CBlockSearch& search, CRowIndexBuilder* record) {
    CHostDataSource& dataSource = *plan.dataSource;
    const std::string name = dataSource.GetName();
    SearchPlugin::IDataProvider& provider = dataSource.Provider();
    // Every column is either in the set before the search or added during it, as the observer tells.
    SearchPlugin::CNameSet known;
    for (const auto& column : provider.Columns(name)) known.insert(column.first);
    const std::size_t before = known.size();
    CColumnObserver observer;
    if (record != nullptr) record->BeginSource(dataSource.GetTypeName(), name);
    std::size_t scanned = 0;
    bool more = provider.GetFirst(observer, name);
    while (more) {
        SearchPlugin::CRow row;
        // The call that delivers the last row gives false, so the row is taken whatever it returns.
        more = provider.GetNext(row);
        if (known.size() < before + observer.added)
            for (const auto& cell : row) known.insert(cell.first->first);
        if (row.empty()) continue;
        if (record != nullptr) record->AddRow(row);
        search.Offer(row, ++scanned);
    }

    SearchPlugin::CNameSet found;
    for (const std::string& column : known)
        if (IsShownColumn(column)) found.insert(column);
    if (record != nullptr) record->EndSource(found);
    return search.End(std::move(found), scanned);
}

}  // namespace

SSearchOutcome SearchDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                IResultWriter& writer, CProgressLine& progress, CRowIndexBuilder* record) {
    CBlockSearch search(plan, matcher, loadedOnly, writer, progress);
    return ProviderPass(plan, search, record);
}

SSearchOutcome SearchIndexedDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                       IResultWriter& writer, CProgressLine& progress, const CRowIndex& index,
                                       bool& damaged) {
    const CHostDataSource& dataSource = *plan.dataSource;
    const SIndexedSource* source = index.Find(dataSource.GetTypeName(), dataSource.GetName());
    CBlockSearch search(plan, matcher, loadedOnly, writer, progress);
    std::size_t offered = 0;
    if (source != nullptr &&
        index.ForEachCandidate(*source, matcher.RequiredTexts(),
                               [&](const SearchPlugin::CRow& row) { search.Offer(row, ++offered); }))
        return search.End(source->found, source->rows);
    // The files are those the index was made from, so the provider gives the rows that the index
    // gave first, in the same order; they are not written twice.
    damaged = source != nullptr;
    search.Restart();
    return ProviderPass(plan, search, nullptr);
}

}  // namespace ffsearch
