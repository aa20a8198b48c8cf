// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

namespace FreeFormSearch {

// SymbolLibsDirectory gives the directory of symbol partition `partition` of the central library
// `libraryFile`: the library file's directory, then "SymbolLibs", then `partition` unless it is
// empty, joined by this system's separator. A library file without a directory gives a relative
// path; one at the root keeps the root's separator.
std::string SymbolLibsDirectory(const std::string& libraryFile, const std::string& partition);

}  // namespace FreeFormSearch
