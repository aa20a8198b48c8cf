#pragma once

#include <mutex>

#include <ffsearch/host/PlatformApi.h>

/// \file
/// Windows critical sections, and the provider lock object that holds one.

/// A Windows critical section in place: a recursive mutex, since the thread that holds a critical
/// section may enter it again. Each Enter or successful TryEnter needs one Leave by the same thread.
struct FFS_PLATFORM_API CRITICAL_SECTION {
    /// The mutex that stands for the critical section.
    std::recursive_mutex mutex;
};

/// EnterCriticalSection enters `section`, waiting while another thread holds it.
FFS_PLATFORM_API void EnterCriticalSection(CRITICAL_SECTION* section);
/// TryEnterCriticalSection enters without waiting; non-zero when the section is now held.
FFS_PLATFORM_API int TryEnterCriticalSection(CRITICAL_SECTION* section);
/// LeaveCriticalSection leaves `section` once. REQUIRES: the calling thread holds it.
FFS_PLATFORM_API void LeaveCriticalSection(CRITICAL_SECTION* section);

namespace LumoUtils {

/// CriticalSection is the lock object of a provider: a thin holder of one critical section, which
/// its owner (the host's provider base) creates and deletes.
struct FFS_PLATFORM_API CriticalSection {
    /// The critical section, owned by the provider base; null until it is set.
    CRITICAL_SECTION* m_section = nullptr;
};

}  // namespace LumoUtils
