#pragma once

#include <cstdint>
#include <string>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>

/// SearchPlugin holds the host search framework's types that a provider implements and fills: the
/// provider interface and base, observers, data sources, column sets and rows, place information,
/// multi-value text, timing scopes and the search database access.
namespace SearchPlugin {

/// IDataProvider is what the host's search framework drives: a provider of one or more data sources,
/// each a named set of items (parts, symbols) that a search delivers as rows. The host owns the
/// provider and deletes it through the virtual destructor (one made by the plug-in's C entry points
/// goes back to ffs_DestroyDataProvider).
///
/// Call order: construct; initialize (or IsValid); GetDSNames; Columns(ds); GetFirst(observer, ds),
/// then GetNext(row) while GetFirst or the previous GetNext returned true; Columns(ds) again to see
/// the columns the search met. A new GetFirst starts over at any time.
///
/// Thread safety: IsValid, GetType, GetDSNames and Columns take the provider's lock for their
/// duration and may be called from any thread; GetLastModificationTime never waits for it. GetFirst
/// and GetNext take no lock: one search at a time per provider, and no Columns call of the same
/// provider while a search runs. The remaining operations read or set plain values.
class FFS_PLATFORM_API IDataProvider {
public:
    /// Releases the provider's data sources, rows and library objects.
    virtual ~IDataProvider() = default;
    /// initialize tells whether the provider can be used; the same as IsValid.
    virtual bool initialize() = 0;
    /// Repair asks the provider to repair data source `ds`. The providers here repair nothing and
    /// give true.
    virtual bool Repair(const std::string& ds) = 0;
    /// IsValid tells whether the provider can be used: false for a parts provider whose central
    /// library did not open. Takes the provider's lock.
    virtual bool IsValid() const = 0;
    /// GetType gives the data source type the provider was made with, such as "Parts"; it also
    /// names the type in every row's place information. The text lives as long as the provider.
    /// Takes the provider's lock.
    virtual const char* GetType() const = 0;
    /// GetDSNames gives the names of the provider's data sources (compared ignoring letter case).
    /// The set is fixed when the provider is made. Takes the provider's lock.
    virtual const CNameSet GetDSNames() const = 0;
    /// CombineDuplicatedRows tells whether the host should merge rows that describe one item. False
    /// here: every row carries the cell "Duplicated" = "Uninitialized".
    virtual bool CombineDuplicatedRows() const = 0;
    /// Columns gives a copy of the columns known for data source `ds`: before a search only the
    /// place-information column (kind 2), afterwards also every column a search met (kind 1). Empty
    /// for an unknown name. Takes the provider's lock.
    /// REQUIRES: no search of this provider runs at the same time.
    virtual CColumnSet Columns(const std::string& ds) const = 0;
    /// Priority gives an ordering hint for the host among providers: 7 for the parts provider, 0
    /// otherwise.
    virtual int Priority() const = 0;
    /// GetInitSuspended gives the flag that SetInitSuspended set; nothing here reads it.
    virtual bool GetInitSuspended() const = 0;
    /// SetInitSuspended sets a flag for the host; the providers do not act on it.
    virtual void SetInitSuspended(bool suspended) = 0;
    /// GetSilentMode gives the flag that SetSilentMode set; nothing here reads it.
    virtual bool GetSilentMode() const = 0;
    /// SetSilentMode sets a flag for the host; the providers report nothing to the user anyway.
    virtual void SetSilentMode(bool silent) = 0;
    /// AddProgressObserver adds `observer` (borrowed) to the provider's list. The providers here
    /// report no progress: the observer is never called.
    virtual void AddProgressObserver(IProgressObserver* observer) = 0;
    /// RemoveProgressObserver takes `observer` off the list; an observer not on it is ignored.
    virtual void RemoveProgressObserver(IProgressObserver* observer) = 0;
    /// Cancel asks a running search to stop. The providers here only note it (IsCancelled of the
    /// base): GetFirst reads the whole result, and a host stops by no longer calling GetNext.
    virtual void Cancel() = 0;
    /// GetSyntheticColumns gives columns the host should compute for `ds`; none here.
    virtual CColumnSet GetSyntheticColumns(const std::string& ds) const = 0;
    /// GetUnresolvedDataSources gives data sources that could not be resolved; none here.
    virtual CNameSet GetUnresolvedDataSources() const = 0;
    /// GetFirst starts a search of data source `ds` and prepares its whole result. Gives true when
    /// a row is ready for GetNext; false for an unknown or empty data source, or one that cannot be
    /// read. `observer` is borrowed: it hears, on this thread, of every column the search adds, and
    /// must live until the search's last GetNext has returned.
    virtual bool GetFirst(IDataProviderObserver& observer, const std::string& ds) = 0;
    /// GetNext writes the current item's cells into `row` and advances. Gives true while a further
    /// row remains, so the call that delivers the last row gives false; a call after that, or
    /// before any successful GetFirst, gives false and leaves `row` alone. The provider never
    /// empties `row`: a host that reuses one clears it first. The row's keys point into the
    /// provider's column set and stay valid while the provider lives.
    virtual bool GetNext(CRow& row) = 0;
    /// IsLive tells whether the data sources change while the host shows their rows; false here.
    virtual bool IsLive() = 0;
    /// GetRepairDetails describes what Repair would do for `ds`; the empty text here.
    virtual std::string GetRepairDetails(const std::string& ds) const = 0;
    /// GetLastModificationTime gives when `ds` last changed, as a Windows file time (100 ns units
    /// since 1601-01-01 UTC): for a parts data source the database file's write time when the
    /// provider was made; 0 for symbol data sources and unknown names, and 0 at once when another
    /// thread holds the provider's lock.
    virtual std::int64_t GetLastModificationTime(const std::string& ds) const = 0;
};

}  // namespace SearchPlugin
