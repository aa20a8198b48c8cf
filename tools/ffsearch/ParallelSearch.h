#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/ProgressLine.h"
#include "tools/ffsearch/RowOrder.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/IDataProvider.h>

namespace ffsearch {

// FMakeProvider makes, on a worker thread, a provider of the type that a data source names
// ("Parts", "Symbols"), for that worker alone.
using FMakeProvider = std::function<boost::shared_ptr<SearchPlugin::IDataProvider>(const std::string& type)>;

// SearchInParallel searches the data sources of `plans` on `jobs` worker threads (at most one per
// plan), each through providers of its own made by `makeProvider`, and writes their results to
// `writer` on the calling thread exactly as SearchDataSource called for each plan in turn would:
// the same blocks in the plans' order, the same rows, the same block ends, the same stop under
// --max-count and --limit, and each data source told the columns found. The first data source's
// rows are written as they are found; a later one's wait for its turn, at most about `heldBytes`
// of them per worker in memory, the others in a temporary file (CRowSpool). The calling thread draws the whole search's position on
// `progress`. A worker's failure is thrown on the calling thread when its data source's turn
// comes, after the rows it found before; a failed write stops every worker at once. With `record`,
// each worker also records the rows its providers give through a recorder of its own. Gives the
// number of rows that the searches matched.
constexpr std::size_t kHeldBytes = 1u << 20;

std::size_t SearchInParallel(const std::vector<SSearchPlan>& plans, const CTextMatcher& matcher,
                             bool loadedOnly, COrderedWriter& writer, CProgressLine& progress,
                             std::size_t jobs, const FMakeProvider& makeProvider,
                             std::size_t heldBytes = kHeldBytes, CRowIndexBuilder* record = nullptr);

// ParallelWorkers gives the number of workers that SearchInParallel runs for `plans` with `jobs`.
std::size_t ParallelWorkers(std::size_t plans, std::size_t jobs);

}  // namespace ffsearch
