#pragma once

#include <string>
#include <vector>

#include <ffsearch/host/ColumnSet.h>

namespace ffsearch {

// SSourceConfiguration is what a search takes from a data source and its configuration, made before
// the search: its type and name (as the provider lists it), the loaded columns (key columns first,
// then the others, each in the configuration's order), every property the configuration names, and
// the columns whose cells hold lists of values. The index of rows keeps it, so that a search that
// the index answers needs neither the library nor its configuration.
struct SSourceConfiguration {
    std::string type;
    std::string name;
    std::vector<std::string> loadedColumns;
    SearchPlugin::CNameSet loaded;
    SearchPlugin::CNameSet listColumns;
    SearchPlugin::CNameSet configured;

    // Label gives "type:name", the name under which the host shows the data source.
    std::string Label() const { return type + ":" + name; }
};

}  // namespace ffsearch
