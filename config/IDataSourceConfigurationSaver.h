#pragma once

#include <string>

#include <ffsearch/config/IDataSourceConfiguration.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// IDataSourceConfigurationSaver writes a configuration somewhere; the host implements it, the library
/// only calls it from IDataSourceConfiguration::Save and keeps no saver.
class FFS_EXPORT IDataSourceConfigurationSaver {
public:
    virtual ~IDataSourceConfigurationSaver() = default;
    /// Write stores `configuration` as that of the data source `name` of type `type`; true when it did.
    virtual bool Write(const IDataSourceConfiguration& configuration, const std::string& type,
                       const std::string& name) const = 0;
};

}  // namespace FreeFormSearch
