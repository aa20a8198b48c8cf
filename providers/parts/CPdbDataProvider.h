#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProviderBase.h>

/// FreeFormSearch holds the plug-in: the parts and symbol providers, the configuration model and
/// its creators, the classification rules and the symbol names cache.
namespace FreeFormSearch {

/// CPdbDataProvider is the host's provider of the parts databases of a central component library:
/// one data source per parts-database partition of the library's search scheme, one row per part.
/// The constructor opens the library, registers every partition whose database file exists and
/// builds the process-wide symbol names cache under "SQL::" + table. A search (GetFirst) reads all
/// part numbers of a partition; each GetNext assembles the row of one part.
///
/// Ownership: all state lives in the private Impl, owned here. The settings object is borrowed by
/// the configuration creator and must outlive the provider.
/// Thread-safety: IsValid, GetType, GetDSNames and Columns run under the provider's lock;
/// GetLastModificationTime only tries it and gives 0 when it is busy. GetFirst and GetNext take no
/// lock: one search at a time, and no Columns call for the searched data source during a search.
class FFS_EXPORT CPdbDataProvider final : public SearchPlugin::IDataProviderBase, public DPConfiguration {
public:
    /// `type` is the data source type reported by GetType and in every row's place information;
    /// `databasePath` and `table` name the search database table of symbol names; `libraryFile` is
    /// the central library; `schemeName` the search scheme ("(Default)" or empty for the default).
    CPdbDataProvider(const char* type, const IVelaLibrariesSettings& settings,
                     const std::string& databasePath, const std::string& libraryFile,
                     const std::string& table, const std::string& schemeName);
    ~CPdbDataProvider() override;
    CPdbDataProvider(const CPdbDataProvider&) = delete;
    CPdbDataProvider& operator=(const CPdbDataProvider&) = delete;

    /// initialize gives IsValid().
    bool initialize() override;
    /// Repair does nothing and gives true.
    bool Repair(const std::string& ds) override;
    /// IsValid tells whether the central library opened; once false it stays false.
    bool IsValid() const override;
    /// GetType gives the type given at construction, valid for the provider's lifetime.
    const char* GetType() const override;
    /// GetDSNames gives the registered partition names (of names equal but for case, the first).
    const SearchPlugin::CNameSet GetDSNames() const override;
    /// Columns gives the columns known for `ds` so far; the empty set for an unknown name.
    SearchPlugin::CColumnSet Columns(const std::string& ds) const override;
    /// Priority gives 7.
    int Priority() const override;
    /// GetFirst starts a search of `ds`: true when its parts database opened and holds parts. A
    /// failed GetFirst ends any earlier search, so a following GetNext gives false.
    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) override;
    /// GetNext writes the cells of the next part into `row` and tells whether a further part remains.
    /// The call that delivers the last part releases the search's objects; later calls give false.
    bool GetNext(SearchPlugin::CRow& row) override;
    /// IsLive gives false.
    bool IsLive() override;
    /// GetRepairDetails gives the empty text.
    std::string GetRepairDetails(const std::string& ds) const override;
    /// GetLastModificationTime gives the database file's write time read at construction (Windows
    /// file time); 0 for an unknown name or while another thread holds the provider's lock.
    std::int64_t GetLastModificationTime(const std::string& ds) const override;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace FreeFormSearch
