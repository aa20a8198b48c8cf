/*
 * Hands a configuration creator from one holder to another and finds it behind a provider pointer.
 */
#include <utility>

#include <ffsearch/config/DPConfiguration.h>

namespace FreeFormSearch {

DPConfiguration::DPConfiguration(DPConfiguration&& other) noexcept : m_creator(std::move(other.m_creator)) {}

DPConfiguration& DPConfiguration::operator=(DPConfiguration&& other) noexcept {
    m_creator = std::move(other.m_creator);
    return *this;
}

DPConfiguration::~DPConfiguration() = default;

boost::shared_ptr<IDataSourceConfigurationCreator> DPConfiguration::ExtractConfigCreator(
    boost::shared_ptr<SearchPlugin::IDataProvider> provider) {
    // A provider derives from IDataProviderBase and DPConfiguration side by side: a cross-cast.
    const auto* configuration = dynamic_cast<const DPConfiguration*>(provider.get());
    // The cast gives null both for a null provider and for an object without a DPConfiguration
    // part, so one test covers both.
    return configuration ? configuration->m_creator : boost::shared_ptr<IDataSourceConfigurationCreator>();
}

}  // namespace FreeFormSearch
