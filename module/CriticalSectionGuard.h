#pragma once

#include <ffsearch/host/Export.h>
#include <ffsearch/host/win/CriticalSection.h>

namespace LumoUtils {

/// CriticalSectionGuard is a scoped guard over a provider's lock object, used as a local object of
/// one operation by one thread. Unbound (null lock) it does nothing. It leaves the critical section
/// on destruction if it holds it. Entering that fails throws UtilsException(MutexLockFailed).
class FFS_EXPORT CriticalSectionGuard {
public:
    /// Binds `lock` and enters it, waiting as long as it takes.
    explicit CriticalSectionGuard(CriticalSection* lock);
    /// Binds `lock`; enters it only when `lockNow` is true.
    CriticalSectionGuard(CriticalSection* lock, bool lockNow);
    ~CriticalSectionGuard();
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    /// TryLock enters without waiting if the guard is bound and does not hold the lock yet. Returns
    /// whether the guard holds the lock: true when it already did, false when unbound or busy.
    bool TryLock();

private:
    CriticalSection* m_lock;
    bool m_locked;
};

}  // namespace LumoUtils
