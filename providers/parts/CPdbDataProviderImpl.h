// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/parts/PartSearch.h>
#include <ffsearch/providers/parts/PdbDataSource.h>

namespace FreeFormSearch {

// CPdbDataProvider::Impl holds all state of a parts provider: the registered data sources, the open
// library server, and the current search. It owns the library objects and releases them in the
// order parts database, library part (both the search's), server. Not thread-safe: the provider
// serialises the accessors with its lock and runs one search at a time.
class __attribute__((visibility("hidden"))) CPdbDataProvider::Impl final {
public:
    // Opens the library, builds the symbol names cache and registers the partitions.
    Impl(CPdbDataProvider* owner, const char* type, const std::string& databasePath,
         const std::string& libraryFile, const std::string& table, const std::string& schemeName);
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool IsValid();
    const char* GetType() const { return m_type.c_str(); }
    const SearchPlugin::CNameSet& GetDSNames() const { return m_dsNames; }
    // Columns gives the columns of `ds`, empty for an unknown name; unknown names stay unknown.
    SearchPlugin::CColumnSet Columns(const std::string& ds) const;
    std::int64_t GetLastModificationTime(const std::string& ds) const;

    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds);
    bool GetNext(SearchPlugin::CRow& row);

private:
    void RegisterPartitions();
    // EndSearch releases the objects of the current search, so that GetNext gives false.
    void EndSearch();

    // FillRow writes the cells of the next part of the search into `row` and advances: true while a
    // part remains. When none remains after it, the search ends. REQUIRES: a search is running.
    bool FillRow(SearchPlugin::CRow& row);

    CPdbDataProvider* m_owner;
    SearchPlugin::IDataProviderObserver* m_observer = nullptr;
    bool m_isValid = true;
    std::string m_libraryFile;
    std::string m_schemeName;
    std::string m_table;
    std::map<std::string, PdbDataSource> m_dataSources;
    SearchPlugin::CNameSet m_dsNames;
    std::string m_dsName;
    std::unique_ptr<CLibServer> m_server;
    std::shared_ptr<SymbolNamesCache> m_symbolNames;
    std::string m_type;
    // The current search; null when none runs.
    std::unique_ptr<PartSearch> m_search;
};

}  // namespace FreeFormSearch
