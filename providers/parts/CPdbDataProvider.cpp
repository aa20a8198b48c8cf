/*
 * Passes the host's calls on to Impl, which holds the state of the library and of the running
 * search. Queries about the provider take its lock first, while GetFirst and GetNext go straight
 * through, so the caller must keep searches from overlapping.
 */
#include <boost/make_shared.hpp>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/parts/CPdbDataProviderImpl.h>

namespace FreeFormSearch {

using LumoUtils::CriticalSectionGuard;

// Impl gets the provider's pointer before the body sets m_creator, so its constructor must not use
// the creator.
CPdbDataProvider::CPdbDataProvider(const char* type, const IVelaLibrariesSettings& settings,
                                   const std::string& databasePath, const std::string& libraryFile,
                                   const std::string& table, const std::string& schemeName)
    : m_impl(new Impl(this, type, databasePath, libraryFile, table, schemeName)) {
    m_creator = boost::make_shared<PartsDataSourceConfigurationCreator>(settings);
}

CPdbDataProvider::~CPdbDataProvider() {
    // Impl goes first, while the creator it could reach through its pointer to the provider still
    // exists.
    m_impl.reset();
    m_creator.reset();
}

bool CPdbDataProvider::initialize() {
    return IsValid();
}

bool CPdbDataProvider::Repair(const std::string&) {
    return true;
}

bool CPdbDataProvider::IsValid() const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->IsValid();
}

const char* CPdbDataProvider::GetType() const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->GetType();
}

// The set is returned by value and is complete before the guard releases the lock.
const SearchPlugin::CNameSet CPdbDataProvider::GetDSNames() const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->GetDSNames();
}

SearchPlugin::CColumnSet CPdbDataProvider::Columns(const std::string& ds) const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->Columns(ds);
}

int CPdbDataProvider::Priority() const {
    return 7;
}

bool CPdbDataProvider::GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
    SearchPlugin::PerfCounter counter("CPdbDataProvider", "GetFirst");
    return m_impl->GetFirst(observer, ds);
}

bool CPdbDataProvider::GetNext(SearchPlugin::CRow& row) {
    return m_impl->GetNext(row);
}

bool CPdbDataProvider::IsLive() {
    return false;
}

std::string CPdbDataProvider::GetRepairDetails(const std::string&) const {
    return std::string();
}

std::int64_t CPdbDataProvider::GetLastModificationTime(const std::string& ds) const {
    // The guard starts without the lock, so TryLock can give up instead of waiting behind another
    // thread. A result of 0 therefore does not prove that the name is unknown.
    CriticalSectionGuard guard(GetLock(), false);
    if (!guard.TryLock()) return 0;
    return m_impl->GetLastModificationTime(ds);
}

}  // namespace FreeFormSearch
