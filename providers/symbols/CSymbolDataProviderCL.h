#pragma once

#include <string>
#include <vector>

#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace FreeFormSearch {

/// CSymbolDataProviderCL is the symbol provider of a central library. Its constructor opens the
/// library, lists the symbol partitions of the search scheme and registers one data source per
/// partition: named after the partition's last name element, with the directory "SymbolLibs"/name
/// in the library's folder (beside the library file or descriptor, see GetLibraryFolder) and the
/// place-information column. The library is not kept open; the data sources never change
/// afterwards. Searching, rows and columns are the base provider's; the rows' place information
/// carries the type given to the constructor. Threads: as the base.
class FFS_EXPORT CSymbolDataProviderCL final : public CSymbolDataProvider {
public:
    /// A library that fails to open, or a scheme without symbol partitions, gives no data source. A
    /// library without a folder (one named by a postgresql:// URI) registers its data sources
    /// without a directory: they find no symbols.
    CSymbolDataProviderCL(const std::string& type, const IVelaLibrariesSettings& settings,
                          const std::string& libraryFile, const std::string& schemeName);
    /// The same, with the data sources' directories in `libraryFolder` in place of the library's own
    /// folder (for a library on a server); an empty `libraryFolder` is the library's own.
    CSymbolDataProviderCL(const std::string& type, const IVelaLibrariesSettings& settings,
                          const std::string& libraryFile, const std::string& schemeName,
                          const std::string& libraryFolder);
    ~CSymbolDataProviderCL() override;

    /// GetType gives the type given to the constructor; valid for the provider's lifetime.
    const char* GetType() const override;

private:
    /// GetPartitions gives the symbol partitions of the scheme under the names they are registered
    /// by, in the library's order, the system partition left out; none when the library does not open.
    std::vector<std::string> GetPartitions(const std::string& libraryFile,
                                           const std::string& schemeName) const;

    std::string m_type;
};

}  // namespace FreeFormSearch
