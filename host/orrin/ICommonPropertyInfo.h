#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>

/// ICommonPropertyInfo is the property service's view of one library property, handed out by
/// ICommonPropertyManager::GetProperty and owned by that manager instance until ReleaseProperty.
/// One thread uses a property object at a time.
class FFS_PLATFORM_API ICommonPropertyInfo {
public:
    virtual ~ICommonPropertyInfo();
    /// GetText writes the property's name as the service knows it into `text`; for a property the
    /// service does not know it writes nothing.
    virtual void GetText(std::string& text) = 0;
    /// IsTransferredFromPDB tells whether the property's value comes from the parts database.
    virtual bool IsTransferredFromPDB() = 0;
    /// GetStorageType gives the one-byte code of how the property's value is stored.
    virtual unsigned char GetStorageType() = 0;
    /// IgnoreNotation tells whether the notation of the property's value is ignored.
    virtual bool IgnoreNotation() = 0;
};
