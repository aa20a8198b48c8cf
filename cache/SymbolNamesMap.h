#pragma once

#include <map>
#include <set>
#include <string>

#include <ffsearch/host/CaseInsensitive.h>

namespace FreeFormSearch {

/// SymbolExtensions is the set of extensions of one symbol, each with its leading dot.
using SymbolExtensions = std::set<std::string, SearchPlugin::SCaseInsensitiveComparer>;
/// SymbolsOfPartition maps the symbols of one partition to their extensions.
using SymbolsOfPartition = std::map<std::string, SymbolExtensions, SearchPlugin::SCaseInsensitiveComparer>;
/// SymbolNamesMap is the map of one library's symbol files: partition to symbol to the set of
/// extensions (each with its leading dot). All levels ignore case; the first spelling stays.
using SymbolNamesMap = std::map<std::string, SymbolsOfPartition, SearchPlugin::SCaseInsensitiveComparer>;

}  // namespace FreeFormSearch
