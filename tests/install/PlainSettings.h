#pragma once

#include <set>
#include <string>

#include <ffsearch/config/IVelaLibrariesSettings.h>

// PlainSettings are the library settings of the install test's hosts: every property is reported
// under its own name, there is no configuration file and no library property list.
class PlainSettings final : public FreeFormSearch::IVelaLibrariesSettings {
public:
    std::string GetPropertyColumnName(const std::string& property) const override { return property; }
    std::set<std::string> GetSettingsColumns() const override { return {}; }
    std::string GetConfigurationFilePath() const override { return {}; }
    std::set<std::string> GetDataSourcePropertyNames(const std::string&, const std::string&) const override {
        return {};
    }
};
