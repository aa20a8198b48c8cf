#pragma once

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

/// IDataProviderObserver is told by a provider, on the searching thread, each time a search added a
/// column to the searched data source's column set. Borrowed by the provider from GetFirst on.
class FFS_PLATFORM_API IDataProviderObserver {
public:
    /// OnColumnAdded is called after a column joined the searched data source's column set.
    virtual void OnColumnAdded() = 0;
    virtual ~IDataProviderObserver() = default;
};

/// IProgressObserver hears how far a long operation of a provider has come.
class FFS_PLATFORM_API IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    /// OnProgress tells how far the operation has come, 0 to 100.
    virtual void OnProgress(int percent) = 0;
};

}  // namespace SearchPlugin
