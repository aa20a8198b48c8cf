#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include <ffsearch/config/IVelaLibrariesSettings.h>

namespace ffsearch {

// CHostSettings is the reference host's library settings object, made from the command line.
// - GetPropertyColumnName maps through the --map pairs, else gives the property name itself.
// - GetSettingsColumns is empty: the host keeps no column settings of its own.
// - GetConfigurationFilePath is the --config file (empty: none).
// - GetDataSourcePropertyNames gives the names that searches of the data source found as columns
//   (LearnPropertyNames), nothing before its first search. Nothing is read ahead of a search.
// Must outlive every provider and creator made with it. Not thread-safe: the host uses it from one
// thread.
class CHostSettings final : public FreeFormSearch::IVelaLibrariesSettings {
public:
    CHostSettings(std::string configurationFile, std::map<std::string, std::string> columnNames);
    CHostSettings(const CHostSettings&) = delete;
    CHostSettings& operator=(const CHostSettings&) = delete;

    std::string GetPropertyColumnName(const std::string& property) const override;
    std::set<std::string> GetSettingsColumns() const override;
    std::string GetConfigurationFilePath() const override;
    std::set<std::string> GetDataSourcePropertyNames(const std::string& type,
                                                     const std::string& name) const override;

    // LearnPropertyNames adds `names` to those of the data source `type`:`name`.
    void LearnPropertyNames(const std::string& type, const std::string& name,
                            const std::set<std::string>& names);

private:
    std::string m_configurationFile;
    std::map<std::string, std::string> m_columnNames;
    std::map<std::pair<std::string, std::string>, std::set<std::string>> m_propertyNames;  // by type, name
};

}  // namespace ffsearch
