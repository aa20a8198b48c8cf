// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

#include <ffsearch/host/ColumnSet.h>

namespace FreeFormSearch {

/// SymbolDataSource is the record of one registered symbol data source: its directory, whose "sym"
/// subdirectory holds one file per symbol, and the columns known for it. The columns only grow.
struct SymbolDataSource {
    /// The data source's directory.
    std::string path;
    /// The columns known for the data source.
    SearchPlugin::CColumnSet columns;
};

}  // namespace FreeFormSearch
