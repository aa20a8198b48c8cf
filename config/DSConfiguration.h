#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include <ffsearch/config/IDataSourceConfigurationCreator.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataSource.h>

namespace FreeFormSearch {

// DSConfiguration is a base for the host's data source objects. It holds the creator given to it,
// makes its data source's configuration on first use and completes it with every property that the
// data source reports. Copies share creator and configuration. No locks: the host serialises calls
// on one object. REQUIRES: the data source outlives this object.
class FFS_EXPORT DSConfiguration {
public:
    DSConfiguration(const SearchPlugin::IDataSource* dataSource,
                    boost::shared_ptr<IDataSourceConfigurationCreator> creator);
    DSConfiguration(const DSConfiguration&) = default;
    DSConfiguration& operator=(const DSConfiguration&) = default;
    virtual ~DSConfiguration();

    // InitConfiguration makes a fresh configuration through the creator, replacing the held one.
    virtual void InitConfiguration();
    // GetConfiguration gives the held configuration, making it first if there is none.
    virtual boost::shared_ptr<IDataSourceConfiguration> GetConfiguration();

    // ExtractConfiguration finds the DSConfiguration part of `dataSource` by cross-cast and gives
    // its GetConfiguration(); an empty pointer for an empty source or one without that part.
    static boost::shared_ptr<IDataSourceConfiguration> ExtractConfiguration(
        boost::shared_ptr<SearchPlugin::IDataSource> dataSource);

protected:
    // GetDefaultPropertyConfiguration gives the flags of properties nothing else configured: all
    // false, but preset for the types "Symbols" and "PL Symbols" exactly.
    virtual PropertyConfiguration GetDefaultPropertyConfiguration(const std::string& type) const;

    boost::shared_ptr<IDataSourceConfiguration> CreateConfiguration();
    void PopulateProperties();

    boost::shared_ptr<IDataSourceConfigurationCreator> m_creator;
    boost::shared_ptr<IDataSourceConfiguration> m_configuration;
    const SearchPlugin::IDataSource* m_dataSource;
};

}  // namespace FreeFormSearch
