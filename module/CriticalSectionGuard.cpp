/*
 * Ties one entry into a provider's critical section to a scope: a constructor or TryLock enters,
 * m_locked records it, and the destructor leaves once.
 */
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/module/UtilsException.h>

namespace LumoUtils {
namespace {

// Whatever entering raises becomes the utility exception with code 4.
void Enter(CriticalSection* lock) {
    try {
        EnterCriticalSection(lock->m_section);
    } catch (...) {
        throw UtilsException(UtilsException::MutexLockFailed);
    }
}

bool TryEnter(CriticalSection* lock) {
    try {
        return TryEnterCriticalSection(lock->m_section) != 0;
    } catch (...) {
        throw UtilsException(UtilsException::MutexLockFailed);
    }
}

}  // namespace

CriticalSectionGuard::CriticalSectionGuard(CriticalSection* lock) : CriticalSectionGuard(lock, true) {}

CriticalSectionGuard::CriticalSectionGuard(CriticalSection* lock, bool lockNow)
    : m_lock(lock), m_locked(false) {
    if (m_lock != nullptr && lockNow) {
        // Setting this before entering does no harm: if Enter throws, construction fails and the
        // destructor never runs, so nothing is left unentered.
        m_locked = true;
        Enter(m_lock);
    }
}

CriticalSectionGuard::~CriticalSectionGuard() {
    if (m_lock != nullptr && m_locked) {
        LeaveCriticalSection(m_lock->m_section);
        m_locked = false;
    }
    m_lock = nullptr;
}

bool CriticalSectionGuard::TryLock() {
    // The section is recursive, so entering again while m_locked is set would need a second leave,
    // which the destructor does not make.
    if (m_lock != nullptr && !m_locked) m_locked = TryEnter(m_lock);
    return m_locked;
}

}  // namespace LumoUtils
