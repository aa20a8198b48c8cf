/*
 * Connects a data source to the host settings, where its column names are stored under its type
 * and name. Names added after a search go into the settings and come back from there, so two
 * objects with the same type and name on the same settings report the same columns.
 */
#include "tools/ffsearch/HostDataSource.h"

#include <utility>

namespace ffsearch {

CHostDataSource::CHostDataSource(boost::shared_ptr<SearchPlugin::IDataProvider> provider, std::string type,
                                 std::string name,
                                 boost::shared_ptr<FreeFormSearch::IDataSourceConfigurationCreator> creator,
                                 CHostSettings& settings)
    // The configuration refers back to this object as its data source; it only keeps the pointer.
    : DSConfiguration(this, std::move(creator)),
      m_provider(std::move(provider)),
      m_type(std::move(type)),
      m_name(std::move(name)),
      m_settings(&settings) {}

// The flag is ignored: the full set of learned names is returned either way, and it is empty
// before the first search.
SearchPlugin::CNameSet CHostDataSource::GetPropertyNames(bool) const {
    const auto known = m_settings->GetDataSourcePropertyNames(m_type, m_name);
    return SearchPlugin::CNameSet(known.begin(), known.end());
}

void CHostDataSource::AddPropertyNames(const SearchPlugin::CNameSet& names) {
    m_settings->LearnPropertyNames(m_type, m_name, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace ffsearch
