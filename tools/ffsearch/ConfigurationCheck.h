#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/ffsearch/DataSourceChoice.h"
#include "tools/ffsearch/Finding.h"

namespace ffsearch {

// CheckConfigurationFile appends to `findings` what the data source configuration file at `path`
// holds that the configuration reader does not understand and so ignores: a file that does not
// parse or whose root is not "dbc", elements where the reader expects others, a second
// "extendedconfig", "Datasources" or "Datasource" of the same key, property elements without a
// name, attributes it does not know, flag values other than "0" and "1", each with its line.
// These are errors, since what they meant is lost. A "Datasource" key that selects none of
// `dataSources` is a warning: the file may serve several libraries. Gives false when the file
// could not be read at all.
bool CheckConfigurationFile(const std::string& path, const std::vector<SDataSourceName>& dataSources,
                            CFindings& findings);

}  // namespace ffsearch
