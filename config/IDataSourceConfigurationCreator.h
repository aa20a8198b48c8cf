#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include <ffsearch/config/IDataSourceConfiguration.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// IDataSourceConfigurationCreator makes the configuration of a data source from its type and name.
/// Shared through boost::shared_ptr by a provider and the host's data source objects; Create is const
/// and the library's creators hold nothing but a settings pointer.
class FFS_EXPORT IDataSourceConfigurationCreator {
public:
    virtual ~IDataSourceConfigurationCreator() = default;
    /// Create gives a new configuration, never an empty pointer.
    virtual boost::shared_ptr<IDataSourceConfiguration> Create(const std::string& type,
                                                               const std::string& name) const = 0;
};

}  // namespace FreeFormSearch
