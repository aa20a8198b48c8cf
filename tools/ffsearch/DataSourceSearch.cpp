#include "tools/ffsearch/DataSourceSearch.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "tools/ffsearch/DisplayText.h"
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

bool Same(const std::string& a, const std::string& b) {
    return SearchPlugin::CompareNoCase(a, b) == 0;
}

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
        std::string name;        // the column's name when it was seen, should its entry be replaced
        std::string shown;       // the name as the host shows it: in UTF-8
        bool searched = false;   // its cells are matched
        bool byDefault = false;  // terms without a column look in it
        int queryColumn = CTextMatcher::kNoColumn;
        SDecoding written;  // how its cells are decoded for the writer
    };

    CColumnKinds(const SSearchPlan& plan, bool loadedOnly, const IResultWriter& writer,
                 const CTextMatcher& matcher)
        : m_plan(plan), m_loadedOnly(loadedOnly), m_writer(writer), m_matcher(matcher) {}

    const SKind& Of(const SearchPlugin::CColumnSet::const_iterator& column) {
        SKind& kind = m_kinds[&*column];
        if (kind.name.empty() || kind.name != column->first) Learn(column->first, kind);
        return kind;
    }

private:
    // Learn fills the kind of a column seen for the first time; kept out of Of, which runs per cell.
    __attribute__((noinline)) void Learn(const std::string& name, SKind& kind) const {
        kind.name = name;
        kind.shown = AsUtf8(name);
        const std::string& shown = kind.shown;
        const bool named = std::any_of(m_plan.choice.named.begin(), m_plan.choice.named.end(),
                                       [&](const std::string& column) { return Same(column, shown); });
        kind.byDefault = IsShownColumn(shown) && (m_loadedOnly ? m_plan.loaded.count(shown) != 0
                                                               : m_plan.choice.all || named || !IsTechnicalColumn(shown));
        kind.queryColumn = IsShownColumn(shown) ? m_matcher.ColumnOf(shown) : CTextMatcher::kNoColumn;
        kind.searched = kind.byDefault || kind.queryColumn != CTextMatcher::kNoColumn;
        kind.written.isList = m_plan.listColumns.count(kind.shown) != 0;
        kind.written.decoded = IsShownColumn(kind.shown) && m_writer.NeedsColumn(kind.shown);
    }

    const SSearchPlan& m_plan;
    bool m_loadedOnly;
    const IResultWriter& m_writer;
    const CTextMatcher& m_matcher;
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
        const CColumnKinds::SKind& kind = kinds.Of(column);
        const SDecoding& how = kind.written;
        if (!how.decoded) continue;
        SCell& cell = result.cells[kind.shown];
        cell.isList = how.isList;
        if (cell.isList)
            cell.values = SearchPlugin::CMultiValueParser::ToStringVector(text);
        else
            cell.values.push_back(text);
    }
    return result;
}

// MatchedElsewhere gives the cell of kMatchColumn: the columns in which a term of the query held
// and which the plan does not show.
SCell MatchedElsewhere(const SSearchPlan& plan, const CTextMatcher& matcher,
                       const std::vector<CTextMatcher::SCellText>& searched,
                       const std::vector<const std::string*>& names) {
    SCell cell;
    cell.isList = true;
    for (const std::size_t at : matcher.MatchingCells(searched)) {
        const std::string& name = *names[at];
        const auto same = [&](const std::string& shown) { return Same(shown, name); };
        if (std::none_of(plan.columns.begin(), plan.columns.end(), same) &&
            std::none_of(cell.values.begin(), cell.values.end(), same))
            cell.values.push_back(name);
    }
    return cell;
}

}  // namespace

bool IsShownColumn(const std::string& name) {
    return name != SearchPlugin::PlaceInfo::PI_COLUMN_NAME && name != kDuplicatedColumn;
}

SSourceConfiguration Configure(CHostDataSource& dataSource) {
    SSourceConfiguration source;
    source.type = dataSource.GetTypeName();
    source.name = dataSource.GetName();
    dataSource.InitConfiguration();
    const auto configuration = dataSource.GetConfiguration();
    std::vector<std::string> otherColumns;
    for (const auto& [name, flags] : *configuration) {
        source.configured.insert(name);
        if (!flags.load) continue;
        source.loaded.insert(name);
        (flags.keyColumn ? source.loadedColumns : otherColumns).push_back(name);
    }
    source.loadedColumns.insert(source.loadedColumns.end(), otherColumns.begin(), otherColumns.end());
    source.listColumns = ProviderListColumns();
    const auto configuredLists = configuration->GetMultiValueColumns();
    source.listColumns.insert(configuredLists.begin(), configuredLists.end());
    return source;
}

SSearchPlan PlanSearch(const SSourceConfiguration& configuration, const SColumnChoice& choice,
                       CHostDataSource* dataSource) {
    SSearchPlan plan;
    static_cast<SSourceConfiguration&>(plan) = configuration;
    plan.dataSource = dataSource;
    plan.choice = choice;
    if (!choice.named.empty())
        plan.columns = choice.named;
    else if (!choice.all)
        plan.columns = configuration.loadedColumns;
    if (choice.showMatch && !choice.all) plan.columns.push_back(kMatchColumn);
    return plan;
}

SSearchPlan PlanSearch(CHostDataSource& dataSource, const SColumnChoice& choice) {
    return PlanSearch(Configure(dataSource), choice, &dataSource);
}

namespace {

// CBlockSearch is the search of one data source's rows, wherever they come from: it begins the
// writer's block, matches each row as the provider gave it, decodes and writes those that match,
// and ends the block.
class CBlockSearch final {
public:
    CBlockSearch(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly, IResultWriter& writer,
                 IRowProgress& progress)
        : m_plan(plan),
          m_matcher(matcher),
          m_writer(writer),
          m_progress(progress),
          m_label(plan.Label()),
          m_kinds(plan, loadedOnly, writer, matcher),
          m_withPlaceInfo(writer.NeedsPlaceInfo()) {
        SBlockStart start;
        start.type = plan.type;
        start.name = AsUtf8(plan.name);
        start.columns = plan.columns;
        start.allColumns = plan.choice.all;
        writer.BeginBlock(start);
        progress.Rows(0, 0);
    }

    const std::string& Label() const { return m_label; }
    std::size_t Scanned() const { return m_scanned; }

    // Offer matches one non-empty row and gives whether the writer wants more rows.
    bool Offer(const SearchPlugin::CRow& given) {
        ++m_scanned;
        // A row is matched as the provider gave it, its text read as UTF-8, and decoded only when it
        // is written. Text that is not UTF-8 is rare: only then is the row copied to be read anew.
        const SearchPlugin::CRow* row = &given;
        if (!Collect(given)) {
            m_copy = given;
            for (auto& [column, text] : m_copy) {
                const CColumnKinds::SKind& kind = m_kinds.Of(column);
                if ((kind.searched || kind.written.decoded) && !IsUtf8(text)) text = Windows1252ToUtf8(text);
            }
            Collect(m_copy);
            row = &m_copy;
        }
        if (m_matcher.Matches(m_searched)) {
            // Rows written before a restart are matched again but not written again.
            if (++m_outcome.matched > m_written) {
                SResultRow result = Decode(*row, m_withPlaceInfo, m_kinds);
                if (m_plan.choice.showMatch && !m_plan.choice.all)
                    result.cells[kMatchColumn] = MatchedElsewhere(m_plan, m_matcher, m_searched, m_searchedNames);
                m_writer.WriteRow(result);
            }
        }
        m_progress.Rows(m_scanned, m_outcome.matched);
        return m_writer.WantsRows();
    }

    // Restart begins the rows anew from a source that gives the same rows in the same order: the
    // rows matched so far are not written again.
    void Restart() {
        m_written = m_outcome.matched;
        m_outcome.matched = 0;
        m_scanned = 0;
    }

    // End ends the block with the columns the search found (`found`, shown ones only), telling that
    // `scanned` rows were read.
    SSearchOutcome End(SearchPlugin::CNameSet found, std::size_t scanned) {
        m_outcome.scanned = scanned;
        m_outcome.found = std::move(found);
        SBlockEnd end;
        end.scanned = m_outcome.scanned;
        end.matched = m_outcome.matched;
        end.columns.assign(m_outcome.found.begin(), m_outcome.found.end());
        m_progress.BlockEnds();
        m_writer.EndBlock(end);
        return m_outcome;
    }

private:
    // Collect gathers the searched cells of `row`; false when one that is read is not UTF-8.
    bool Collect(const SearchPlugin::CRow& row) {
        m_searched.clear();
        m_searchedNames.clear();
        for (const auto& [column, text] : row) {
            const CColumnKinds::SKind& kind = m_kinds.Of(column);
            if (!kind.searched && !kind.written.decoded) continue;
            if (!IsUtf8(text)) return false;
            if (!kind.searched) continue;
            m_searched.push_back({text, kind.written.isList, kind.queryColumn, kind.byDefault});
            if (m_plan.choice.showMatch) m_searchedNames.push_back(&kind.shown);
        }
        return true;
    }

    const SSearchPlan& m_plan;
    const CTextMatcher& m_matcher;
    IResultWriter& m_writer;
    IRowProgress& m_progress;
    const std::string m_label;
    CColumnKinds m_kinds;
    const bool m_withPlaceInfo;
    SSearchOutcome m_outcome;
    std::size_t m_scanned = 0;
    std::size_t m_written = 0;                          // rows matched and written before a restart
    std::vector<CTextMatcher::SCellText> m_searched;    // reused from row to row
    std::vector<const std::string*> m_searchedNames;    // with showMatch: the column of each searched cell
    SearchPlugin::CRow m_copy;                          // a row whose text had to be read as Windows-1252
};

// ProviderPass has `provider` give every row of the data source to `search`, and to `record` as the
// data source at `position`; a pass that the writer ends early records nothing. The columns found
// include `alsoKnown`.
SSearchOutcome ProviderPass(const SSearchPlan& plan, SearchPlugin::IDataProvider& provider,
                            const SearchPlugin::CNameSet& alsoKnown, CBlockSearch& search, CRowRecorder* record,
                            std::size_t position) {
    const std::string& name = plan.name;  // as the provider knows it
    // Every column is either in the set before the search or added during it, as the observer tells.
    SearchPlugin::CNameSet known;
    for (const auto& column : provider.Columns(name)) known.insert(AsUtf8(column.first));
    const std::size_t before = known.size();
    CColumnObserver observer;
    if (record != nullptr) record->BeginSource(plan, position);
    try {
        bool more = provider.GetFirst(observer, name);
        while (more) {
            SearchPlugin::CRow row;
            // The call that delivers the last row gives false, so the row is taken whatever it returns.
            more = provider.GetNext(row);
            if (known.size() < before + observer.added)
                for (const auto& cell : row) known.insert(AsUtf8(cell.first->first));
            if (row.empty()) continue;
            if (record != nullptr) record->AddRow(row);
            if (!search.Offer(row)) {
                if (record != nullptr) record->Abandon();
                break;  // the provider's search ends with its next GetFirst
            }
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory in the search of " + search.Label() + " after " +
                                 std::to_string(search.Scanned()) + " rows");
    }

    known.insert(alsoKnown.begin(), alsoKnown.end());
    SearchPlugin::CNameSet found;
    for (const std::string& column : known)
        if (IsShownColumn(column)) found.insert(column);
    if (record != nullptr) record->EndSource(found);
    return search.End(std::move(found), search.Scanned());
}

}  // namespace

SearchPlugin::CNameSet KnownColumns(const SSearchPlan& plan) {
    SearchPlugin::CNameSet known;
    for (const auto& column : plan.dataSource->Provider().Columns(plan.name)) known.insert(AsUtf8(column.first));
    return known;
}

SSearchOutcome SearchDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                IResultWriter& writer, IRowProgress& progress, CRowRecorder* record,
                                std::size_t position) {
    CBlockSearch search(plan, matcher, loadedOnly, writer, progress);
    const SSearchOutcome outcome = ProviderPass(plan, plan.dataSource->Provider(), {}, search, record, position);
    plan.dataSource->AddPropertyNames(outcome.found);
    return outcome;
}

SSearchOutcome SearchThrough(const SSearchPlan& plan, SearchPlugin::IDataProvider& provider,
                             const SearchPlugin::CNameSet& alsoKnown, const CTextMatcher& matcher,
                             bool loadedOnly, IResultWriter& writer, IRowProgress& progress, CRowRecorder* record,
                             std::size_t position) {
    CBlockSearch search(plan, matcher, loadedOnly, writer, progress);
    return ProviderPass(plan, provider, alsoKnown, search, record, position);
}

SSearchOutcome SearchIndexedDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                       IResultWriter& writer, IRowProgress& progress, const CRowIndex& index,
                                       const std::function<CHostDataSource&()>& open, bool& damaged) {
    const SIndexedSource* source = index.Find(plan.type, plan.name);
    CBlockSearch search(plan, matcher, loadedOnly, writer, progress);
    if (source != nullptr &&
        index.ForEachCandidate(*source, matcher.RequiredTexts(),
                               [&](const SearchPlugin::CRow& row) { search.Offer(row); })) {
        const SSearchOutcome outcome = search.End(source->found, source->rows);
        if (plan.dataSource != nullptr) plan.dataSource->AddPropertyNames(outcome.found);
        return outcome;
    }
    // The files are those the index was made from, so the provider gives the rows that the index
    // gave first, in the same order; they are not written twice.
    damaged = source != nullptr;
    search.Restart();
    CHostDataSource& dataSource = plan.dataSource != nullptr ? *plan.dataSource : open();
    const SSearchOutcome outcome = ProviderPass(plan, dataSource.Provider(), {}, search, nullptr, 0);
    dataSource.AddPropertyNames(outcome.found);
    return outcome;
}

}  // namespace ffsearch
