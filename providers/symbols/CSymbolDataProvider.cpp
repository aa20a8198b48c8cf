#include <boost/make_shared.hpp>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderImpl.h>

namespace FreeFormSearch {

namespace {

constexpr const char* kClassName = "CSymbolDataProvider";

}  // namespace

using LumoUtils::CriticalSectionGuard;

CSymbolDataProvider::CSymbolDataProvider(const IVelaLibrariesSettings& settings)
    : m_settings(&settings), m_impl(new Impl(*this)) {
    m_creator = boost::make_shared<SymbolsDataSourceConfigurationCreator>(settings);
}

CSymbolDataProvider::~CSymbolDataProvider() = default;

bool CSymbolDataProvider::initialize() {
    return IsValid();
}

bool CSymbolDataProvider::Repair(const std::string& /*ds*/) {
    return true;
}

bool CSymbolDataProvider::IsValid() const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->IsValid();
}

const char* CSymbolDataProvider::GetType() const {
    CriticalSectionGuard guard(GetLock());
    return "Symbols";
}

const SearchPlugin::CNameSet CSymbolDataProvider::GetDSNames() const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->GetDSNames();
}

SearchPlugin::CColumnSet CSymbolDataProvider::Columns(const std::string& ds) const {
    CriticalSectionGuard guard(GetLock());
    return m_impl->Columns(ds);
}

bool CSymbolDataProvider::GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
    if (!IsValid()) return false;
    SearchPlugin::PerfCounter counter(kClassName, "GetFirst");
    return m_impl->GetFirst(observer, ds);
}

bool CSymbolDataProvider::GetNext(SearchPlugin::CRow& row) {
    SearchPlugin::PerfCounter counter(kClassName, "GetNext");
    return m_impl->GetNext(row);
}

bool CSymbolDataProvider::IsLive() {
    return false;
}

std::string CSymbolDataProvider::GetRepairDetails(const std::string& /*ds*/) const {
    return std::string();
}

std::int64_t CSymbolDataProvider::GetLastModificationTime(const std::string& /*ds*/) const {
    CriticalSectionGuard guard(GetLock(), false);
    // Busy or not, there is no time to report; trying keeps the call from ever waiting.
    guard.TryLock();
    return 0;
}

void CSymbolDataProvider::ParseSymbol(const std::string& dir, const std::string& name) {
    m_impl->ParseSymbol(dir, name);
}

bool CSymbolDataProvider::ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer,
                                         long& size) {
    return m_impl->ReadSymbolFile(dir, name, buffer, size);
}

std::string CSymbolDataProvider::PrepareSymbolValue(const std::string& name) {
    return m_impl->PrepareSymbolValue(name);
}

void CSymbolDataProvider::ParseULine(const std::string& line, bool continued) {
    m_impl->ParseULine(line, continued);
}

bool CSymbolDataProvider::InitLocalResult() {
    return m_impl->InitLocalResult();
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::GetColumn(const std::string& name) {
    return m_impl->GetColumn(name);
}

void CSymbolDataProvider::RegisterDataSource(const std::string& name, const std::string& path,
                                             SearchPlugin::CColumnSet columns) {
    m_impl->RegisterDataSource(name, path, std::move(columns));
}

std::string CSymbolDataProvider::DataSourcePath(const std::string& name) const {
    return m_impl->DataSourcePath(name);
}

}  // namespace FreeFormSearch
