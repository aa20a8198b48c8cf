#pragma once

#include <boost/shared_ptr.hpp>

#include <ffsearch/config/IDataSourceConfigurationCreator.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProvider.h>

namespace FreeFormSearch {

/// DPConfiguration is a base of every provider: it holds the provider's configuration creator.
/// Copies share the creator; a moved-from object is left without one. No locks: the provider sets the
/// creator while it is constructed, and afterwards it is only read.
class FFS_EXPORT DPConfiguration {
public:
    /// Makes a holder without a creator.
    DPConfiguration() = default;
    /// Copies share the creator.
    DPConfiguration(const DPConfiguration&) = default;
    /// Takes the creator of `other`, which is left without one.
    DPConfiguration(DPConfiguration&& other) noexcept;
    /// Shares the creator of `other`.
    DPConfiguration& operator=(const DPConfiguration&) = default;
    /// Takes the creator of `other`, which is left without one.
    DPConfiguration& operator=(DPConfiguration&& other) noexcept;
    ~DPConfiguration();

    /// GetConfigCreator gives the provider's configuration creator; empty when none was set.
    boost::shared_ptr<IDataSourceConfigurationCreator> GetConfigCreator() const { return m_creator; }

    /// ExtractConfigCreator finds the DPConfiguration part of `provider` by cross-cast and gives its
    /// creator; an empty pointer for an empty provider or one without that part.
    static boost::shared_ptr<IDataSourceConfigurationCreator> ExtractConfigCreator(
        boost::shared_ptr<SearchPlugin::IDataProvider> provider);

    /// The provider's configuration creator, set while the provider is constructed.
    boost::shared_ptr<IDataSourceConfigurationCreator> m_creator;
};

}  // namespace FreeFormSearch
