#include "tools/ffsearch/CentralLibrary.h"

#include <sys/stat.h>

#include "config/DPConfiguration.h"
#include "host/libdb/CLibSchemePartition.h"
#include "host/libdb/CLibServer.h"
#include "host/mfc/CArray.h"
#include "host/orrin/ICommonPropertyManager.h"
#include "providers/parts/CPdbDataProvider.h"
#include "providers/symbols/CSymbolDataProviderCL.h"
#include "rules/PartitionNames.h"

namespace ffsearch {
namespace {

// HasScheme tells whether the library knows the search scheme, resolved as the providers resolve
// it: the providers cannot tell an unknown scheme from one without partitions.
bool HasScheme(const std::string& libraryFile, const std::string& schemeName) {
    CLibServer server(nullptr);
    if (server.Init() != 0 || server.Load(libraryFile.c_str(), 1) != 0) return false;
    CLibSchemePartition schemes(&server);
    schemes.m_partitionType = 7;
    const std::string scheme = FreeFormSearch::Utils::CheckSearchSchemeName(schemes, schemeName);
    CStringArray partitions;
    return schemes.GetSchemePartitionListByType(scheme.c_str(), &partitions) == 0;
}

}  // namespace

CCentralLibrary::CCentralLibrary(const SOptions& options)
    : m_options(options),
      m_settings(options.library, options.configurationFile, options.columnNames),
      m_propertyService(options.library),
      m_registration(ICommonPropertyManager::InterfaceName, &m_propertyService) {}

CCentralLibrary::~CCentralLibrary() {
    // Data sources hold configurations made by the providers' creators; they go first.
    m_dataSources.clear();
    m_symbols.reset();
    m_parts.reset();
}

bool CCentralLibrary::Open(std::string& error) {
    struct stat info {};
    if (::stat(m_options.library.c_str(), &info) != 0) {
        error = "cannot open the central library '" + m_options.library + "': no such file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot open the central library '" + m_options.library + "': not a regular file";
        return false;
    }

    m_parts.reset(new FreeFormSearch::CPdbDataProvider(kPartsType, m_settings, SearchDatabasePath(m_options),
                                                       m_options.library, m_options.table, m_options.scheme));
    // The parts provider tells whether the library opened; the symbol provider does not.
    if (!m_parts->initialize()) {
        m_parts.reset();
        error = "cannot open the central library '" + m_options.library + "': not a central library";
        return false;
    }
    if (!HasScheme(m_options.library, m_options.scheme)) {
        m_parts.reset();
        error =
            "the central library '" + m_options.library + "' has no search scheme '" + m_options.scheme + "'";
        return false;
    }
    m_symbols.reset(new FreeFormSearch::CSymbolDataProviderCL(kSymbolsType, m_settings, m_options.library,
                                                              m_options.scheme));
    AddDataSources(m_parts);
    AddDataSources(m_symbols);
    return true;
}

void CCentralLibrary::AddDataSources(const boost::shared_ptr<SearchPlugin::IDataProvider>& provider) {
    const auto creator = FreeFormSearch::DPConfiguration::ExtractConfigCreator(provider);
    const std::string type = provider->GetType();
    for (const std::string& name : provider->GetDSNames()) {
        m_dataSources.push_back(std::make_unique<CHostDataSource>(provider, type, name, creator, m_settings));
    }
}

std::vector<CHostDataSource*> CCentralLibrary::Find(const std::string& selector) const {
    std::string type;
    std::string name = selector;
    const auto colon = selector.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = selector.substr(0, colon);
        // Only a known type makes a prefix; otherwise the colon belongs to the name.
        for (const auto& dataSource : m_dataSources) {
            if (SearchPlugin::EqualsNoCase(prefix, dataSource->GetTypeName())) {
                type = prefix;
                name = selector.substr(colon + 1);
                break;
            }
        }
    }
    std::vector<CHostDataSource*> found;
    for (const auto& dataSource : m_dataSources) {
        if (!type.empty() && !SearchPlugin::EqualsNoCase(type, dataSource->GetTypeName())) continue;
        if (SearchPlugin::EqualsNoCase(name, dataSource->GetName())) found.push_back(dataSource.get());
    }
    return found;
}

}  // namespace ffsearch
