/*
 * Ties a data source to its configuration: the first request asks the creator for one by type and
 * name, then adds default flags for reported properties the creator left out. The result stays in
 * m_configuration and is handed out as a shared pointer, so callers and this object see the same
 * map. The constructor only stores its arguments; the later virtual call for the default flags can
 * therefore reach a derived class's override.
 */
#include <utility>

#include <ffsearch/config/DSConfiguration.h>

namespace FreeFormSearch {
namespace {

// TypeNameOf gives the type name of `dataSource`, the empty text for a missing source or name.
std::string TypeNameOf(const SearchPlugin::IDataSource* dataSource) {
    const char* type = dataSource ? dataSource->GetTypeName() : nullptr;
    return type ? std::string(type) : std::string();
}

}  // namespace

DSConfiguration::DSConfiguration(const SearchPlugin::IDataSource* dataSource,
                                 boost::shared_ptr<IDataSourceConfigurationCreator> creator)
    : m_creator(std::move(creator)), m_dataSource(dataSource) {}

DSConfiguration::~DSConfiguration() = default;

void DSConfiguration::InitConfiguration() {
    // Assigned before populating, because PopulateProperties works on the member. Only the pointer
    // is replaced; the earlier configuration is not cleared.
    m_configuration = CreateConfiguration();
    PopulateProperties();
}

boost::shared_ptr<IDataSourceConfiguration> DSConfiguration::GetConfiguration() {
    // If the creator returned an empty pointer, the next call asks it again.
    if (!m_configuration) InitConfiguration();
    return m_configuration;
}

boost::shared_ptr<IDataSourceConfiguration> DSConfiguration::ExtractConfiguration(
    boost::shared_ptr<SearchPlugin::IDataSource> dataSource) {
    auto* configuration = dynamic_cast<DSConfiguration*>(dataSource.get());
    return configuration ? configuration->GetConfiguration() : boost::shared_ptr<IDataSourceConfiguration>();
}

PropertyConfiguration DSConfiguration::GetDefaultPropertyConfiguration(const std::string& type) const {
    PropertyConfiguration configuration;
    configuration.preset = type == "Symbols" || type == "PL Symbols";
    return configuration;
}

boost::shared_ptr<IDataSourceConfiguration> DSConfiguration::CreateConfiguration() {
    if (!m_creator) return boost::shared_ptr<IDataSourceConfiguration>(new IDataSourceConfiguration());
    const std::string name = m_dataSource ? m_dataSource->GetName() : std::string();
    return m_creator->Create(TypeNameOf(m_dataSource), name);
}

void DSConfiguration::PopulateProperties() {
    // A host creator that broke its promise of a configuration leaves nothing to complete.
    if (m_dataSource == nullptr || !m_configuration) return;
    // Computed once for the whole loop, since the flags depend on the type and not on the property
    // name.
    const PropertyConfiguration defaults = GetDefaultPropertyConfiguration(TypeNameOf(m_dataSource));
    for (const std::string& name : m_dataSource->GetPropertyNames(true)) {
        m_configuration->insert(std::make_pair(name, defaults));  // existing entries stay as they are
    }
}

}  // namespace FreeFormSearch
