#pragma once

#include <cstdint>
#include <string>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>

namespace SearchPlugin {

// IDataProvider is what the host's search framework drives: a provider of one or more data sources.
// Calling order: GetDSNames, Columns(ds), GetFirst(observer, ds), then GetNext(row) while the
// previous call returned true. GetNext fills the row it is given and returns whether a further row
// remains, so the call that delivers the last row returns false.
class FFS_PLATFORM_API IDataProvider {
public:
    virtual ~IDataProvider() = default;
    virtual bool initialize() = 0;
    virtual bool Repair(const std::string& ds) = 0;
    virtual bool IsValid() const = 0;
    virtual const char* GetType() const = 0;
    virtual const CNameSet GetDSNames() const = 0;
    virtual bool CombineDuplicatedRows() const = 0;
    virtual CColumnSet Columns(const std::string& ds) const = 0;
    virtual int Priority() const = 0;
    virtual bool GetInitSuspended() const = 0;
    virtual void SetInitSuspended(bool suspended) = 0;
    virtual bool GetSilentMode() const = 0;
    virtual void SetSilentMode(bool silent) = 0;
    virtual void AddProgressObserver(IProgressObserver* observer) = 0;
    virtual void RemoveProgressObserver(IProgressObserver* observer) = 0;
    virtual void Cancel() = 0;
    virtual CColumnSet GetSyntheticColumns(const std::string& ds) const = 0;
    virtual CNameSet GetUnresolvedDataSources() const = 0;
    virtual bool GetFirst(IDataProviderObserver& observer, const std::string& ds) = 0;
    virtual bool GetNext(CRow& row) = 0;
    virtual bool IsLive() = 0;
    virtual std::string GetRepairDetails(const std::string& ds) const = 0;
    virtual std::int64_t GetLastModificationTime(const std::string& ds) const = 0;
};

}  // namespace SearchPlugin
