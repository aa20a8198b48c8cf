#include <boost/filesystem/path.hpp>

#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/providers/symbols/SymbolLibsDirectory.h>

namespace FreeFormSearch {

std::string SymbolLibsDirectory(const std::string& libraryFile, const std::string& partition) {
    // parent_path drops the file name and the separators before it, but keeps a root's separator.
    boost::filesystem::path directory = boost::filesystem::path(libraryFile).parent_path();
    directory /= LibraryFormat::kSymbolLibsFolder;
    if (!partition.empty()) directory /= partition;
    return directory.string();
}

}  // namespace FreeFormSearch
