#pragma once

#include <atomic>
#include <vector>

#include <ffsearch/host/IDataProvider.h>
#include <ffsearch/host/win/CriticalSection.h>

namespace SearchPlugin {

/// IDataProviderBase is the host's base of every provider. It owns the provider's lock (its first
/// data member) and gives the default versions of the operations that providers leave alone:
/// CombineDuplicatedRows false, Priority 0, no synthetic columns, no unresolved data sources, and
/// plain flags for suspension, silent mode and cancelling. Not copyable: the lock is the object's.
class FFS_PLATFORM_API IDataProviderBase : public IDataProvider {
public:
    IDataProviderBase();
    ~IDataProviderBase() override;
    IDataProviderBase(const IDataProviderBase&) = delete;
    IDataProviderBase& operator=(const IDataProviderBase&) = delete;

    bool CombineDuplicatedRows() const override;
    int Priority() const override;
    bool GetInitSuspended() const override;
    void SetInitSuspended(bool suspended) override;
    bool GetSilentMode() const override;
    void SetSilentMode(bool silent) override;
    void AddProgressObserver(IProgressObserver* observer) override;
    void RemoveProgressObserver(IProgressObserver* observer) override;
    void Cancel() override;
    CColumnSet GetSyntheticColumns(const std::string& ds) const override;
    CNameSet GetUnresolvedDataSources() const override;

    /// GetLock gives the provider's lock object; it lives as long as the provider.
    LumoUtils::CriticalSection* GetLock() const { return &m_lock; }

    /// IsCancelled tells whether Cancel was called.
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    mutable LumoUtils::CriticalSection m_lock;
    CRITICAL_SECTION m_section;
    std::atomic<bool> m_initSuspended{false};
    std::atomic<bool> m_silentMode{false};
    std::atomic<bool> m_cancelled{false};
    std::vector<IProgressObserver*> m_progressObservers;  ///< guarded by m_lock
};

}  // namespace SearchPlugin
