#pragma once

#include <ostream>
#include <vector>

#include <ffsearch/host/PerfCounter.h>

namespace ffsearch {

// WriteTimings prints the performance counters as an aligned table: class, operation, calls, total
// and mean time in milliseconds, one line per counter in the snapshot's order.
void WriteTimings(const std::vector<SearchPlugin::PerfCounter::Entry>& entries, std::ostream& out);

}  // namespace ffsearch
