#include "tools/ffsearch/HostSettings.h"

#include <utility>

#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>
#include <ffsearch/rules/DSCategory.h>

namespace ffsearch {

CHostSettings::CHostSettings(std::string libraryFile, std::string configurationFile,
                             std::map<std::string, std::string> columnNames)
    : m_libraryFile(std::move(libraryFile)),
      m_configurationFile(std::move(configurationFile)),
      m_columnNames(std::move(columnNames)) {}

CHostSettings::~CHostSettings() = default;

std::string CHostSettings::GetPropertyColumnName(const std::string& property) const {
    const auto it = m_columnNames.find(property);
    return it == m_columnNames.end() ? property : it->second;
}

std::set<std::string> CHostSettings::GetSettingsColumns() const {
    return {};
}

std::string CHostSettings::GetConfigurationFilePath() const {
    return m_configurationFile;
}

std::set<std::string> CHostSettings::GetDataSourcePropertyNames(const std::string& type,
                                                                const std::string& name) const {
    if (FreeFormSearch::DSCategory::GetDSCategory(type) != FreeFormSearch::DSCategory::eParts) return {};
    auto it = m_propertyNames.find(name);
    if (it == m_propertyNames.end()) it = m_propertyNames.emplace(name, ReadPartsPropertyNames(name)).first;
    return it->second;
}

std::set<std::string> CHostSettings::ReadPartsPropertyNames(const std::string& partition) const {
    if (!m_server) {
        m_server = std::make_unique<CLibServer>(nullptr);
        if (m_server->Init() != 0 || m_server->Load(m_libraryFile.c_str(), 1) != 0) return {};
    }
    CLibSchemePartition schemes(m_server.get());
    CString file;
    if (schemes.GetFullPartitionName(partition.c_str(), &file) != 0) return {};

    CPartsDBPI database;
    CStringArray partNumbers;
    if (database.Init(file, nullptr, 1, 1) == 0 || database.GetAllPartNumbers(partNumbers) == 0) return {};
    // The library interfaces list properties per part, so the data source's names are their union.
    std::set<std::string> names;
    for (int i = 0; i < partNumbers.GetSize(); ++i) {
        CStringArray propertyNames, values;
        CArray<int, int> flags;
        if (database.GetPartPropertiesForPart(partNumbers[i], propertyNames, values, flags) == 0) continue;
        for (int j = 0; j < propertyNames.GetSize(); ++j) names.insert(std::string(propertyNames[j]));
    }
    return names;
}

}  // namespace ffsearch
