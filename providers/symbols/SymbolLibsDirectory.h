// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

namespace FreeFormSearch {

// SymbolLibsDirectory gives the directory of symbol partition `partition` of a central library
// whose folder (GetLibraryFolder) is `libraryFolder`: that folder, then "SymbolLibs", then
// `partition` unless it is empty, joined by this system's separator. An empty folder gives a
// relative path; a root keeps its separator.
std::string SymbolLibsDirectory(const std::string& libraryFolder, const std::string& partition);

}  // namespace FreeFormSearch
