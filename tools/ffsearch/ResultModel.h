#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/PlaceInfo.h>

namespace ffsearch {

// SCell is one decoded cell: a list of values for a multi-value column, else one value.
struct SCell {
    std::vector<std::string> values;
    bool isList = false;
};

using CCells = std::map<std::string, SCell, SearchPlugin::SCaseInsensitiveComparer>;

// SResultRow is one row as the host shows it: its property cells by column name, and the place
// information decoded from its place-information cell.
struct SResultRow {
    CCells cells;
    bool hasPlaceInfo = false;  // the row had a place-information cell that parsed
    SearchPlugin::PlaceInfo placeInfo;
};

// SResultBlock is the outcome of searching one data source: the columns to show, the matching rows
// and how many rows the provider delivered.
struct SResultBlock {
    std::string type;
    std::string name;
    std::vector<std::string> columns;
    std::vector<SResultRow> rows;
    std::size_t scanned = 0;
};

}  // namespace ffsearch
