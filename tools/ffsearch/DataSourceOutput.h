#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/ffsearch/OutputFormats.h"

namespace ffsearch {

// SDataSourceDetails is what `show` tells of one data source: its configuration (each property
// with the names of its flags) and the columns that a search found (name and kind: 2 the place
// information, else a property), with the number of rows that search read. A plain value.
struct SDataSourceDetails {
    std::string type;
    std::string name;
    std::string symbolColumn;
    std::size_t scanned = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> configuration;
    std::vector<std::pair<std::string, int>> columns;
};

// The texts of WriteList and WriteShow pass through AsUtf8, as every text from a file does.
//
// WriteList writes the data sources `list` found, type and name, in `format`: an aligned table
// "TYPE  DATA SOURCE", CSV "Data Source Type,Data Source", or JSON objects {"type", "dataSource"}
// (an array, or one a line).
void WriteList(const std::vector<std::pair<std::string, std::string>>& dataSources, EFormat format,
               const STableLayout& layout, std::ostream& out);

// WriteShow writes what `show` found, in `format`: per data source a block of text with two aligned
// tables; CSV lines "Data Source Type,Data Source,Section,Name,Value" with the sections "symbol
// column", "property" (flags, blank-separated) and "column" (its kind); or one JSON object
// {"type", "dataSource", "symbolColumn", "rowsSearched", "configuration": {NAME: [FLAG...]},
// "columns": {NAME: KIND}} per data source (an array, or one a line).
void WriteShow(const std::vector<SDataSourceDetails>& dataSources, EFormat format, const STableLayout& layout,
               std::ostream& out);

}  // namespace ffsearch
