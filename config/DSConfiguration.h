#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include <ffsearch/config/IDataSourceConfigurationCreator.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataSource.h>

namespace FreeFormSearch {

/// DSConfiguration is a base for the host's data source objects. It holds the creator given to it,
/// makes its data source's configuration on first use and completes it with every property that the
/// data source reports. Copies share creator and configuration. No locks: the host serialises calls
/// on one object. REQUIRES: the data source outlives this object.
class FFS_EXPORT DSConfiguration {
public:
    /// Makes the configuration holder of `dataSource` (borrowed), whose configurations `creator`
    /// makes.
    DSConfiguration(const SearchPlugin::IDataSource* dataSource,
                    boost::shared_ptr<IDataSourceConfigurationCreator> creator);
    /// Copies share creator and configuration.
    DSConfiguration(const DSConfiguration&) = default;
    /// Shares the creator and configuration of `other`.
    DSConfiguration& operator=(const DSConfiguration&) = default;
    virtual ~DSConfiguration();

    /// InitConfiguration makes a fresh configuration through the creator, replacing the held one.
    virtual void InitConfiguration();
    /// GetConfiguration gives the held configuration, making it first if there is none.
    virtual boost::shared_ptr<IDataSourceConfiguration> GetConfiguration();

    /// ExtractConfiguration finds the DSConfiguration part of `dataSource` by cross-cast and gives
    /// its GetConfiguration(); an empty pointer for an empty source or one without that part.
    static boost::shared_ptr<IDataSourceConfiguration> ExtractConfiguration(
        boost::shared_ptr<SearchPlugin::IDataSource> dataSource);

protected:
    /// GetDefaultPropertyConfiguration gives the flags of properties nothing else configured: all
    /// false, but preset for the types "Symbols" and "PL Symbols" exactly.
    virtual PropertyConfiguration GetDefaultPropertyConfiguration(const std::string& type) const;

    /// CreateConfiguration asks the creator for the data source's configuration (type and name from
    /// the data source); an empty configuration without a creator.
    boost::shared_ptr<IDataSourceConfiguration> CreateConfiguration();
    /// PopulateProperties adds every property the data source reports that the configuration lacks,
    /// with GetDefaultPropertyConfiguration's flags.
    void PopulateProperties();

    /// The creator given at construction; may be empty.
    boost::shared_ptr<IDataSourceConfigurationCreator> m_creator;
    /// The configuration made by the last InitConfiguration; empty before.
    boost::shared_ptr<IDataSourceConfiguration> m_configuration;
    /// The data source configured; borrowed.
    const SearchPlugin::IDataSource* m_dataSource;
};

}  // namespace FreeFormSearch
