#pragma once

#include <string>

#include <ffsearch/config/PropertiesConfiguration.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

class IDataSourceConfigurationSaver;

/// IDataSourceConfiguration is the configuration of one data source's properties, with a hook that
/// hands it to a saver of the host. Shared through boost::shared_ptr.
class FFS_EXPORT IDataSourceConfiguration : public PropertiesConfiguration {
public:
    /// Makes an empty configuration.
    IDataSourceConfiguration() = default;
    /// Copies the properties and both column sets.
    IDataSourceConfiguration(const IDataSourceConfiguration&) = default;
    /// Copies the properties and both column sets of `other`.
    IDataSourceConfiguration& operator=(const IDataSourceConfiguration&) = default;
    virtual ~IDataSourceConfiguration();
    /// Save gives what saver.Write(*this, type, name) gives; it does nothing else.
    virtual bool Save(const IDataSourceConfigurationSaver& saver, const std::string& type,
                      const std::string& name);
};

}  // namespace FreeFormSearch
