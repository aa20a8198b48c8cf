/*
 * Implements moving and the column queries of a configuration. The queries walk the map in its
 * case-insensitive key order and return new sets or strings, so callers may change the
 * configuration while holding a result.
 */
#include <utility>

#include <ffsearch/config/PropertiesConfiguration.h>

namespace FreeFormSearch {

// Passing `other` to the base moves only its map part, so the two sets are still intact for the
// initialisers after it.
PropertiesConfiguration::PropertiesConfiguration(PropertiesConfiguration&& other) noexcept
    : PropertyConfigurationMap(std::move(other)),
      m_settingsColumns(std::move(other.m_settingsColumns)),
      m_multiValueColumns(std::move(other.m_multiValueColumns)) {
    // A moved-from container is only "valid but unspecified"; callers rely on it being empty.
    other.clear();
    other.m_settingsColumns.clear();
    other.m_multiValueColumns.clear();
}

PropertiesConfiguration& PropertiesConfiguration::operator=(PropertiesConfiguration&& other) noexcept {
    // Without this test, assigning an object to itself would end in the clears below and lose
    // everything.
    if (this != &other) {
        PropertyConfigurationMap::operator=(std::move(other));
        m_settingsColumns = std::move(other.m_settingsColumns);
        m_multiValueColumns = std::move(other.m_multiValueColumns);
        other.clear();
        other.m_settingsColumns.clear();
        other.m_multiValueColumns.clear();
    }
    return *this;
}

SearchPlugin::CNameSet PropertiesConfiguration::GetColumns() const {
    SearchPlugin::CNameSet columns;
    // Keys arrive sorted, so the end hint saves a search for each insert.
    for (const auto& entry : *this) columns.insert(columns.end(), entry.first);
    return columns;
}

SearchPlugin::CNameSet PropertiesConfiguration::GetLoadColumns(
    const SearchPlugin::CNameSet& requested) const {
    SearchPlugin::CNameSet columns;
    for (const auto& entry : *this) {
        if (entry.second.load && requested.count(entry.first) != 0)
            columns.insert(columns.end(), entry.first);
    }
    return columns;
}

SearchPlugin::CNameSet PropertiesConfiguration::GetMultiValueColumns() const {
    return m_multiValueColumns;
}

std::string PropertiesConfiguration::GetSymbolColumn() const {
    // With several flagged keys the first in order wins: "Part Name" would come before "Symbol".
    for (const auto& entry : *this) {
        if (entry.second.symbolColumn) return entry.first;
    }
    return "Symbol";
}

void PropertiesConfiguration::AddMultiValueColumn(const std::string& name) {
    m_multiValueColumns.insert(name);
}

}  // namespace FreeFormSearch
