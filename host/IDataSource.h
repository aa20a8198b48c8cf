#pragma once

#include <string>

#include <ffsearch/host/CaseInsensitive.h>

namespace SearchPlugin {

/// IDataSource is a data source object of the host: what a data source configuration asks about
/// the source whose properties it configures.
class FFS_PLATFORM_API IDataSource {
public:
    virtual ~IDataSource() = default;
    /// GetTypeName gives the data source type name, such as "Parts" or "PL Symbols".
    virtual const char* GetTypeName() const = 0;
    /// GetName gives the data source's name, such as a partition name.
    virtual const std::string& GetName() const = 0;
    /// GetPropertyNames gives the names of the properties the data source reports.
    virtual CNameSet GetPropertyNames(bool all) const = 0;
};

}  // namespace SearchPlugin
