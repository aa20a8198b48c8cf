// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstdint>
#include <string>

#include <ffsearch/host/ColumnSet.h>

namespace FreeFormSearch {

// PdbDataSource is the parts provider's record of one data source (one parts-database partition).
// A default-made record is "unknown": no path, no columns, time 0. Owned by the provider's state.
struct PdbDataSource {
    // Full path of the partition's parts database file.
    std::string path;
    // Columns known for the data source; starts with the place-information column and only grows.
    SearchPlugin::CColumnSet columns;
    // Last write time of the database file when the provider was made, as a Windows file time.
    std::int64_t lastWriteTime = 0;
};

}  // namespace FreeFormSearch
