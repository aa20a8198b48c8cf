#pragma once

#include <string>
#include <vector>

#include "tools/ffsearch/HostDataSource.h"
#include "tools/ffsearch/ProgressLine.h"
#include "tools/ffsearch/ResultModel.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/ColumnSet.h>

namespace ffsearch {

// SColumnChoice says which columns a result shows: the named ones, every column the search found,
// or (neither) the data source's loaded columns, key columns first.
struct SColumnChoice {
    std::vector<std::string> named;
    bool all = false;
};

// DecodeRow turns a provider's row into the host's view: multi-value text of the columns in
// `listColumns` is split into its values, and the place-information cell is parsed.
SResultRow DecodeRow(const SearchPlugin::CRow& row, const SearchPlugin::CNameSet& listColumns);

// SearchDataSource runs one search of `dataSource` through its provider and keeps the rows that
// `matcher` accepts in its loaded columns. The data source's configuration is made first (so the
// configuration file is read afresh); the columns found by the search are added to the names the
// data source reports. Progress goes to `progress`.
SResultBlock SearchDataSource(CHostDataSource& dataSource, const CTextMatcher& matcher,
                              const SColumnChoice& choice, CProgressLine& progress);

// ShownColumns gives the columns of a search's column set that a user sees: all but the
// place-information column and the host's "Duplicated" marker, in the set's order.
std::vector<std::string> ShownColumns(const SearchPlugin::CColumnSet& columns);

}  // namespace ffsearch
