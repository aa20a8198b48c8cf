#pragma once

#include <map>
#include <set>
#include <string>

#include <ffsearch/config/PropertyConfiguration.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

using PropertyConfigurationMap =
    std::map<std::string, PropertyConfiguration, SearchPlugin::SCaseInsensitiveComparer>;

// PropertiesConfiguration holds the configuration of every property of one data source: property
// name (case-insensitive, first spelling kept) to its flags, plus the settings columns and the
// multi-value columns. A plain value; whoever shares one between threads serialises access.
class FFS_EXPORT PropertiesConfiguration : public PropertyConfigurationMap {
public:
    PropertiesConfiguration() = default;
    PropertiesConfiguration(const PropertiesConfiguration&) = default;
    PropertiesConfiguration(PropertiesConfiguration&& other) noexcept;
    PropertiesConfiguration& operator=(const PropertiesConfiguration&) = default;
    PropertiesConfiguration& operator=(PropertiesConfiguration&& other) noexcept;

    // GetColumns gives every key of the map, whatever its flags.
    SearchPlugin::CNameSet GetColumns() const;
    // GetLoadColumns gives the keys whose load flag is set and which `requested` holds (ignoring
    // case), spelled as the keys are.
    SearchPlugin::CNameSet GetLoadColumns(const SearchPlugin::CNameSet& requested) const;
    SearchPlugin::CNameSet GetMultiValueColumns() const;
    // GetSymbolColumn gives the first key, in map order, whose symbolColumn flag is set; "Symbol"
    // when none is.
    std::string GetSymbolColumn() const;
    // AddMultiValueColumn adds `name` to the multi-value columns unless it is there in any case.
    void AddMultiValueColumn(const std::string& name);

    const std::set<std::string>& GetSettingsColumns() const { return m_settingsColumns; }
    void SetSettingsColumns(const std::set<std::string>& columns) { m_settingsColumns = columns; }

private:
    std::set<std::string> m_settingsColumns;
    SearchPlugin::CNameSet m_multiValueColumns;
};

}  // namespace FreeFormSearch
