#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>
#include <ffsearch/host/orrin/ICommonPropertyInfo.h>
#include <ffsearch/host/orrin/InterfaceFactory.h>

/// ICommonPropertyManager is the instance interface of the property service registered with the
/// interface manager under InterfaceName. It owns the property objects it hands out until they are
/// given back. One thread uses an instance at a time; each caller creates its own.
class FFS_PLATFORM_API ICommonPropertyManager : public Orrin::IInterface {
public:
    /// The name the service is registered under.
    static constexpr const char* InterfaceName = "ICommonPropertyManager";

    ~ICommonPropertyManager() override;
    /// GetProperty gives the property object for `name`; a service gives one for any name, one that
    /// writes no text when it does not know the property.
    virtual ICommonPropertyInfo* GetProperty(const std::string& name) = 0;
    /// ReleaseProperty takes back a property object that GetProperty gave.
    virtual void ReleaseProperty(ICommonPropertyInfo* property) = 0;
};
