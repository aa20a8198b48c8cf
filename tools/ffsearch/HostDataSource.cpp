#include "tools/ffsearch/HostDataSource.h"

#include <utility>

namespace ffsearch {

CHostDataSource::CHostDataSource(boost::shared_ptr<SearchPlugin::IDataProvider> provider, std::string type,
                                 std::string name,
                                 boost::shared_ptr<FreeFormSearch::IDataSourceConfigurationCreator> creator,
                                 const FreeFormSearch::IVelaLibrariesSettings& settings)
    // The configuration refers back to this object as its data source; it only keeps the pointer.
    : DSConfiguration(this, std::move(creator)),
      m_provider(std::move(provider)),
      m_type(std::move(type)),
      m_name(std::move(name)),
      m_settings(&settings) {}

SearchPlugin::CNameSet CHostDataSource::GetPropertyNames(bool) const {
    const auto known = m_settings->GetDataSourcePropertyNames(m_type, m_name);
    SearchPlugin::CNameSet names(known.begin(), known.end());
    names.insert(m_propertyNames.begin(), m_propertyNames.end());
    return names;
}

void CHostDataSource::AddPropertyNames(const SearchPlugin::CNameSet& names) {
    m_propertyNames.insert(names.begin(), names.end());
}

}  // namespace ffsearch
