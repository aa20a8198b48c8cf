/*
 * Supplies the state and default answers that data providers share. The list of progress observers
 * is changed under the provider's own critical section, while the flags are set and read without
 * entering it. The defaults stand for a provider with no synthetic columns and no unresolved
 * sources.
 */
#include <algorithm>

#include <ffsearch/host/IDataProviderBase.h>

namespace SearchPlugin {

IDataProviderBase::IDataProviderBase() {
    m_lock.m_section = &m_section;
}

IDataProviderBase::~IDataProviderBase() {
    // Unbinds the lock object before the section it points at is destroyed.
    m_lock.m_section = nullptr;
}

bool IDataProviderBase::CombineDuplicatedRows() const {
    return false;
}
int IDataProviderBase::Priority() const {
    return 0;
}
bool IDataProviderBase::GetInitSuspended() const {
    return m_initSuspended.load();
}
void IDataProviderBase::SetInitSuspended(bool suspended) {
    m_initSuspended = suspended;
}
bool IDataProviderBase::GetSilentMode() const {
    return m_silentMode.load();
}
void IDataProviderBase::SetSilentMode(bool silent) {
    m_silentMode = silent;
}

void IDataProviderBase::AddProgressObserver(IProgressObserver* observer) {
    if (observer == nullptr) return;
    EnterCriticalSection(m_lock.m_section);
    // An observer added twice is stored once, so it appears once in the list.
    if (std::find(m_progressObservers.begin(), m_progressObservers.end(), observer) ==
        m_progressObservers.end())
        m_progressObservers.push_back(observer);
    LeaveCriticalSection(m_lock.m_section);
}

void IDataProviderBase::RemoveProgressObserver(IProgressObserver* observer) {
    EnterCriticalSection(m_lock.m_section);
    // Removing an observer that is not in the list changes nothing; the observer itself is not
    // deleted.
    m_progressObservers.erase(std::remove(m_progressObservers.begin(), m_progressObservers.end(), observer),
                              m_progressObservers.end());
    LeaveCriticalSection(m_lock.m_section);
}

// Raises a flag and returns without waiting, so it stops no work by itself.
void IDataProviderBase::Cancel() {
    m_cancelled = true;
}
CColumnSet IDataProviderBase::GetSyntheticColumns(const std::string&) const {
    return {};
}
CNameSet IDataProviderBase::GetUnresolvedDataSources() const {
    return {};
}

}  // namespace SearchPlugin
