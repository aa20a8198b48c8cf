#pragma once

#include <boost/shared_ptr.hpp>

#include <ffsearch/config/IDataSourceConfigurationCreator.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProvider.h>

namespace FreeFormSearch {

// DPConfiguration is a base of every provider: it holds the provider's configuration creator.
// Copies share the creator; a moved-from object is left without one. No locks: the provider sets the
// creator while it is constructed, and afterwards it is only read.
class FFS_EXPORT DPConfiguration {
public:
    DPConfiguration() = default;
    DPConfiguration(const DPConfiguration&) = default;
    DPConfiguration(DPConfiguration&& other) noexcept;
    DPConfiguration& operator=(const DPConfiguration&) = default;
    DPConfiguration& operator=(DPConfiguration&& other) noexcept;
    ~DPConfiguration();

    boost::shared_ptr<IDataSourceConfigurationCreator> GetConfigCreator() const { return m_creator; }

    // ExtractConfigCreator finds the DPConfiguration part of `provider` by cross-cast and gives its
    // creator; an empty pointer for an empty provider or one without that part.
    static boost::shared_ptr<IDataSourceConfigurationCreator> ExtractConfigCreator(
        boost::shared_ptr<SearchPlugin::IDataProvider> provider);

    boost::shared_ptr<IDataSourceConfigurationCreator> m_creator;
};

}  // namespace FreeFormSearch
