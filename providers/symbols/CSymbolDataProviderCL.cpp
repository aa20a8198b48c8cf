#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>
#include <ffsearch/providers/symbols/SymbolLibsDirectory.h>
#include <ffsearch/rules/PartitionNames.h>

namespace FreeFormSearch {

namespace {

// The reserved system partition is never registered.
constexpr const char* kSystemPartition = "HOLMARQSYS";
constexpr std::int32_t kSymbolPartitions = 13;

}  // namespace

CSymbolDataProviderCL::CSymbolDataProviderCL(const std::string& type, const IVelaLibrariesSettings& settings,
                                             const std::string& libraryFile, const std::string& schemeName)
    : CSymbolDataProvider(settings), m_type(type) {
    for (const std::string& partition : GetPartitions(libraryFile, schemeName)) {
        std::string name = partition;
        Utils::FixPartitionName(name);
        if (name == kSystemPartition) continue;  // exact match: other letter cases are ordinary partitions
        RegisterDataSource(name, SymbolLibsDirectory(libraryFile, name),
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

    CLibSchemePartition schemePartition(&server);
    schemePartition.m_partitionType = kSymbolPartitions;
    CStringArray partitions;
    const std::string scheme = Utils::CheckSearchSchemeName(schemePartition, schemeName);
    // A failing query leaves the array as it is, normally empty; there is nothing else to report.
    schemePartition.GetSchemePartitionListByType(scheme.c_str(), &partitions);
    names.reserve(static_cast<size_t>(partitions.GetSize()));
    for (int i = 0; i < partitions.GetSize(); ++i) names.push_back(partitions.GetAt(i).Str());
    return names;
}

}  // namespace FreeFormSearch
