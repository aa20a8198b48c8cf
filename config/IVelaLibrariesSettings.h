#pragma once

#include <set>
#include <string>

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// IVelaLibrariesSettings is the host's library settings, given by reference to every provider and
/// creator. They keep a pointer to it, so the settings object must outlive them all. The system
/// calls only these const operations, on the thread that uses the provider or creator.
class FFS_EXPORT IVelaLibrariesSettings {
public:
    virtual ~IVelaLibrariesSettings() = default;
    /// GetPropertyColumnName gives the column under which a symbol property is reported.
    virtual std::string GetPropertyColumnName(const std::string& property) const = 0;
    /// GetSettingsColumns gives the columns stored into every configuration made from the file.
    virtual std::set<std::string> GetSettingsColumns() const = 0;
    /// GetConfigurationFilePath gives the path of the XML data source configuration file.
    virtual std::string GetConfigurationFilePath() const = 0;
    /// GetDataSourcePropertyNames gives the property names the libraries know for a data source.
    virtual std::set<std::string> GetDataSourcePropertyNames(const std::string& type,
                                                             const std::string& name) const = 0;
};

}  // namespace FreeFormSearch
