/*
 * Carries the Windows critical-section calls over to the mutex inside the section object, throwing
 * std::invalid_argument for a null section.
 */
#include <stdexcept>

#include <ffsearch/host/win/CriticalSection.h>

namespace {

CRITICAL_SECTION& Checked(CRITICAL_SECTION* section) {
    if (section == nullptr) throw std::invalid_argument("critical section is null");
    return *section;
}

}  // namespace

void EnterCriticalSection(CRITICAL_SECTION* section) {
    Checked(section).mutex.lock();
}

// Returns at once; after a 1 the caller owes a LeaveCriticalSection.
int TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return Checked(section).mutex.try_lock() ? 1 : 0;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    Checked(section).mutex.unlock();
}
