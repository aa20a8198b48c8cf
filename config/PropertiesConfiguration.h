#pragma once

#include <map>
#include <set>
#include <string>

#include <ffsearch/config/PropertyConfiguration.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// PropertyConfigurationMap maps property names, compared ignoring case, to their flags.
using PropertyConfigurationMap =
    std::map<std::string, PropertyConfiguration, SearchPlugin::SCaseInsensitiveComparer>;

/// PropertiesConfiguration holds the configuration of every property of one data source: property
/// name (case-insensitive, first spelling kept) to its flags, plus the settings columns and the
/// multi-value columns. A plain value; whoever shares one between threads serialises access.
class FFS_EXPORT PropertiesConfiguration : public PropertyConfigurationMap {
public:
    /// Makes an empty configuration.
    PropertiesConfiguration() = default;
    /// Copies the map and both column sets.
    PropertiesConfiguration(const PropertiesConfiguration&) = default;
    /// Takes the map and both sets of `other`, which is left empty.
    PropertiesConfiguration(PropertiesConfiguration&& other) noexcept;
    /// Copies the map and both column sets of `other`.
    PropertiesConfiguration& operator=(const PropertiesConfiguration&) = default;
    /// Takes the map and both sets of `other`, which is left empty.
    PropertiesConfiguration& operator=(PropertiesConfiguration&& other) noexcept;

    /// GetColumns gives every key of the map, whatever its flags.
    SearchPlugin::CNameSet GetColumns() const;
    /// GetLoadColumns gives the keys whose load flag is set and which `requested` holds (ignoring
    /// case), spelled as the keys are.
    SearchPlugin::CNameSet GetLoadColumns(const SearchPlugin::CNameSet& requested) const;
    /// GetMultiValueColumns gives a copy of the names of the columns whose cells hold lists.
    SearchPlugin::CNameSet GetMultiValueColumns() const;
    /// GetSymbolColumn gives the first key, in map order, whose symbolColumn flag is set; "Symbol"
    /// when none is.
    std::string GetSymbolColumn() const;
    /// AddMultiValueColumn adds `name` to the multi-value columns unless it is there in any case.
    void AddMultiValueColumn(const std::string& name);

    /// GetSettingsColumns gives the host's settings columns, stored whenever the configuration file
    /// loaded while this configuration was made; empty otherwise.
    const std::set<std::string>& GetSettingsColumns() const { return m_settingsColumns; }
    /// SetSettingsColumns replaces the settings columns.
    void SetSettingsColumns(const std::set<std::string>& columns) { m_settingsColumns = columns; }

private:
    std::set<std::string> m_settingsColumns;
    SearchPlugin::CNameSet m_multiValueColumns;
};

}  // namespace FreeFormSearch
