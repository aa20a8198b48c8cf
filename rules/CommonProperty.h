#pragma once

#include <string>

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// CommonProperty asks the environment's property service, registered with the interface manager
/// as "ICommonPropertyManager", about the rules of a library property. Every call looks the service
/// up anew and creates and releases its own instance and property object. Without a service every
/// answer is 0 or false. Exceptions of the service propagate after the instance is released.
class FFS_EXPORT CommonProperty {
public:
    /// GetStorageType gives the storage code of the property, 0 to 255.
    static int GetStorageType(const std::string& name);
    /// IgnoreNotation tells whether the notation of the property's value is ignored.
    static bool IgnoreNotation(const std::string& name);
    /// IsTransferredFromPDB tells whether the property comes from the parts database.
    static bool IsTransferredFromPDB(const std::string& name);
    /// IsValid tells whether the service knows `name` as a property (its text is not empty).
    static bool IsValid(const std::string& name);
};

}  // namespace FreeFormSearch
