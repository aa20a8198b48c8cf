#pragma once

#include <map>
#include <set>
#include <string>

#include <ffsearch/config/IVelaLibrariesSettings.h>

namespace ffstest {

// TestSettings is a settings object whose answers a test sets directly. GetPropertyColumnName maps
// through `columnNames`, giving the property name itself when it has no entry.
class TestSettings : public FreeFormSearch::IVelaLibrariesSettings {
public:
    std::string configurationFile;
    std::set<std::string> settingsColumns;
    std::map<std::string, std::string> columnNames;
    std::set<std::string> propertyNames;  // for every data source

    std::string GetPropertyColumnName(const std::string& property) const override {
        const auto it = columnNames.find(property);
        return it == columnNames.end() ? property : it->second;
    }
    std::set<std::string> GetSettingsColumns() const override { return settingsColumns; }
    std::string GetConfigurationFilePath() const override { return configurationFile; }
    std::set<std::string> GetDataSourcePropertyNames(const std::string&, const std::string&) const override {
        return propertyNames;
    }
};

}  // namespace ffstest
