/*
 * Answers the providers' questions about library settings from two command line values fixed at
 * construction and from a table of column names that grows as searches run.
 */
#include "tools/ffsearch/HostSettings.h"

#include <utility>

namespace ffsearch {

CHostSettings::CHostSettings(std::string configurationFile, std::map<std::string, std::string> columnNames)
    : m_configurationFile(std::move(configurationFile)), m_columnNames(std::move(columnNames)) {}

// With the pair A=B, asking for A gives B; the comparison is exact, so "a" comes back as "a".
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
    // A lookup with find adds no entry for an unknown data source.
    const auto it = m_propertyNames.find({type, name});
    return it == m_propertyNames.end() ? std::set<std::string>() : it->second;
}

void CHostSettings::LearnPropertyNames(const std::string& type, const std::string& name,
                                       const std::set<std::string>& names) {
    // The index creates the entry on first use; later calls add to it, and duplicates collapse in
    // the set.
    m_propertyNames[{type, name}].insert(names.begin(), names.end());
}

}  // namespace ffsearch
