#pragma once

#include <string>

#include "config/IDataSourceConfiguration.h"
#include "module/Export.h"

namespace FreeFormSearch {

// IDataSourceConfigurationSaver writes a configuration somewhere; the host implements it.
class FFS_EXPORT IDataSourceConfigurationSaver {
public:
    virtual ~IDataSourceConfigurationSaver() = default;
    virtual bool Write(const IDataSourceConfiguration& configuration, const std::string& type,
                       const std::string& name) const = 0;
};

}  // namespace FreeFormSearch
