#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/libdb/LibraryFolder.h>
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>
#include <ffsearch/providers/symbols/SymbolLibsDirectory.h>
#include <ffsearch/rules/PartitionNames.h>

namespace FreeFormSearch {

CSymbolDataProviderCL::CSymbolDataProviderCL(const std::string& type, const IVelaLibrariesSettings& settings,
                                             const std::string& libraryFile, const std::string& schemeName)
    : CSymbolDataProviderCL(type, settings, libraryFile, schemeName, std::string()) {}

CSymbolDataProviderCL::CSymbolDataProviderCL(const std::string& type, const IVelaLibrariesSettings& settings,
                                             const std::string& libraryFile, const std::string& schemeName,
                                             const std::string& libraryFolder)
    : CSymbolDataProvider(settings), m_type(type) {
    const std::vector<std::string> names = GetPartitions(libraryFile, schemeName);
    std::string folder = libraryFolder;
    const bool located = !folder.empty() || (!names.empty() && GetLibraryFolder(libraryFile, &folder));
    for (const std::string& name : names) {
        RegisterDataSource(name, located ? SymbolLibsDirectory(folder, name) : std::string(),
                           SearchPlugin::CColumnSet{{SearchPlugin::PlaceInfo::PI_COLUMN_NAME, 2}});
    }
}

CSymbolDataProviderCL::~CSymbolDataProviderCL() = default;

const char* CSymbolDataProviderCL::GetType() const {
    LumoUtils::CriticalSectionGuard guard(GetLock());
    return m_type.c_str();
}

std::vector<std::string> CSymbolDataProviderCL::GetPartitions(const std::string& libraryFile,
                                                              const std::string& schemeName) const {
    std::vector<std::string> names;
    CLibServer server(nullptr);
    if (server.Init() != 0) return names;
    if (server.Load(libraryFile.c_str(), 1) != 0) return names;

    const std::shared_ptr<const ILibraryCatalog> catalog = GetLibraryCatalog(server);
    if (catalog == nullptr) return names;
    // An unknown scheme lists nothing; there is nothing else to report.
    const SLibraryScheme* scheme = Utils::FindSearchScheme(*catalog, schemeName);
    for (Utils::SDataSourcePartition& partition :
         Utils::DataSourcePartitions(*catalog, scheme, LibraryFormat::kSymbolPartition))
        names.push_back(std::move(partition.name));
    return names;
}

}  // namespace FreeFormSearch
