/*
 * Composes the directory path of a symbol partition from its parts, without touching the disk, so
 * the directory need not exist.
 */
#include <boost/filesystem/path.hpp>

#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/providers/symbols/SymbolLibsDirectory.h>

namespace FreeFormSearch {

std::string SymbolLibsDirectory(const std::string& libraryFolder, const std::string& partition) {
    boost::filesystem::path directory(libraryFolder);
    directory /= LibraryFormat::kSymbolLibsFolder;
    if (!partition.empty()) directory /= partition;
    return directory.string();
}

}  // namespace FreeFormSearch
