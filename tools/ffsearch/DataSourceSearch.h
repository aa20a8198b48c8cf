#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/ffsearch/HostDataSource.h"
#include "tools/ffsearch/ProgressLine.h"
#include "tools/ffsearch/ResultModel.h"
#include "tools/ffsearch/RowIndex.h"
#include "tools/ffsearch/SourceConfiguration.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/ColumnSet.h>

namespace ffsearch {

// SColumnChoice says which columns a result shows: the named ones, every column the search found,
// or (neither) the data source's loaded columns, key columns first; with `showMatch` also the
// column kMatchColumn, which names the columns not shown in which a term of the query held.
struct SColumnChoice {
    std::vector<std::string> named;
    bool all = false;
    bool showMatch = false;
};

constexpr const char* kMatchColumn = "Matched In";

// SSearchPlan is a data source's search as it is made before the search: the data source and its
// configuration, the columns to show (empty with all columns) and how they were chosen. The data
// source is null in a plan made from the index of rows alone.
struct SSearchPlan : SSourceConfiguration {
    CHostDataSource* dataSource = nullptr;
    SColumnChoice choice;
    std::vector<std::string> columns;
};

// SSearchOutcome is what one search found: the rows delivered and matched, and the columns that
// appeared in its rows.
struct SSearchOutcome {
    std::size_t scanned = 0;
    std::size_t matched = 0;
    SearchPlugin::CNameSet found;
};

// Configure makes the data source's configuration (so the configuration file is read afresh) and
// gives what a search takes from it.
SSourceConfiguration Configure(CHostDataSource& dataSource);

// PlanSearch gives the plan of a search of the data source `configuration` tells of, with the columns
// that `choice` asks for; `dataSource` is the data source itself, if it is open.
SSearchPlan PlanSearch(const SSourceConfiguration& configuration, const SColumnChoice& choice,
                       CHostDataSource* dataSource);

// PlanSearch gives the plan of the search of an open data source, configured afresh.
SSearchPlan PlanSearch(CHostDataSource& dataSource, const SColumnChoice& choice);

// SearchDataSource runs one search through the data source's provider and hands each row that
// `matcher` accepts to `writer` as soon as the provider delivers it, between BeginBlock and
// EndBlock, decoded in the columns (and the place information) that the writer needs. Terms without a
// column look in the loaded columns when `loadedOnly`, else in every column that is shown or is not
// technical (IsTechnicalColumn), and in every column with all columns. Columns are learned as the provider
// reports them; afterwards the data source reports them as properties (the next configuration sees them).
// Progress goes to `progress`. Every row the provider gave also goes to `record`, as the data
// source at `position` among those searched; a search that the writer ends early abandons it.
SSearchOutcome SearchDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                IResultWriter& writer, IRowProgress& progress, CRowRecorder* record = nullptr,
                                std::size_t position = 0);

// SearchIndexedDataSource does what SearchDataSource does, with the same rows, output and outcome,
// from the rows that `index` holds of the data source instead of its provider. Should the index lack
// the data source or be found damaged, the provider of the plan's data source (else of the one that
// `open` gives) gives the rest (`damaged` is then set for the latter), and no row is written twice.
// For a writer that wants every row (no row limit).
SSearchOutcome SearchIndexedDataSource(const SSearchPlan& plan, const CTextMatcher& matcher, bool loadedOnly,
                                       IResultWriter& writer, IRowProgress& progress, const CRowIndex& index,
                                       const std::function<CHostDataSource&()>& open, bool& damaged);

// SearchThrough is SearchDataSource through `provider`, a provider of the data source's type that
// the calling thread has to itself, and leaves the data source untouched (its properties are
// learned from the outcome by its own thread). `alsoKnown` are the columns that the data source's own
// provider knew before, which the outcome finds too: a provider made for the search has met none.
SSearchOutcome SearchThrough(const SSearchPlan& plan, SearchPlugin::IDataProvider& provider,
                             const SearchPlugin::CNameSet& alsoKnown, const CTextMatcher& matcher,
                             bool loadedOnly, IResultWriter& writer, IRowProgress& progress,
                             CRowRecorder* record = nullptr, std::size_t position = 0);

// KnownColumns gives the columns of the data source that its own provider knows now.
SearchPlugin::CNameSet KnownColumns(const SSearchPlan& plan);

// IsShownColumn tells whether a user sees a column: all but the place-information column and the
// host's "Duplicated" marker.
bool IsShownColumn(const std::string& name);

}  // namespace ffsearch
