#pragma once

#include <ffsearch/host/PlatformApi.h>

namespace Orrin {

/// IInterface is the common base of every instance that an interface factory hands out. A caller
/// converts it to the interface it asked for with dynamic_cast and gives it back to its factory.
class FFS_PLATFORM_API IInterface {
public:
    virtual ~IInterface();
};

/// InterfaceFactory makes and takes back the instances of one interface. The factory owns its
/// instances: a caller borrows one from CreateInterface until it passes it to ReleaseInterface, and
/// must not use it afterwards. Whether several threads may call one factory at once is the
/// factory's business; the factories of the platform layer allow it.
class FFS_PLATFORM_API InterfaceFactory {
public:
    virtual ~InterfaceFactory();
    /// CreateInterface gives a new instance of the factory's interface, or null when it cannot make one.
    virtual IInterface* CreateInterface() = 0;
    /// ReleaseInterface takes back an instance that CreateInterface gave.
    virtual void ReleaseInterface(IInterface* instance) = 0;
};

}  // namespace Orrin
