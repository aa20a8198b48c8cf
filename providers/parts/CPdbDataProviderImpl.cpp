#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/host/win/FileTime.h>
#include <ffsearch/providers/parts/CPdbDataProviderImpl.h>
#include <ffsearch/rules/PartitionNames.h>

namespace FreeFormSearch {

CPdbDataProvider::Impl::Impl(CPdbDataProvider* owner, const char* type, const std::string& databasePath,
                             const std::string& libraryFile, const std::string& table,
                             const std::string& schemeName)
    : m_owner(owner),
      m_libraryFile(libraryFile),
      m_schemeName(schemeName),
      m_table(table),
      m_type(type != nullptr ? type : "") {
    {
        // The builder is needed only while the cache builds; the cache keeps the map.
        const std::shared_ptr<ISymbolNamesCacheBuilder> builder =
            std::make_shared<SymbolNamesCacheBuilderSQL>(databasePath, m_table);
        // The cache key holds the table but not the database path, so providers of one table share
        // names even when their databases differ.
        m_symbolNames = std::make_shared<SymbolNamesCache>();
        m_symbolNames->Build(builder, "SQL::" + m_table);
    }

    m_server.reset(new CLibServer(nullptr));
    // Zero means success for both calls, and Load runs only after a good Init.
    if (m_server->Init() != 0 || m_server->Load(m_libraryFile.c_str(), 1) != 0) m_isValid = false;
    // Partitions are listed even from a library that did not load; the list is then empty.
    RegisterPartitions();
}

CPdbDataProvider::Impl::~Impl() {
    m_search.reset();
    m_server.reset();
}

void CPdbDataProvider::Impl::RegisterPartitions() {
    // A library that did not load has no catalog, and so no partitions.
    const std::shared_ptr<const ILibraryCatalog> catalog = GetLibraryCatalog(*m_server);
    if (catalog == nullptr) return;
    const SLibraryScheme* scheme = Utils::FindSearchScheme(*catalog, m_schemeName);
    for (const Utils::SDataSourcePartition& partition :
         Utils::DataSourcePartitions(*catalog, scheme, LibraryFormat::kPartsPartition)) {
        if (!LibraryCatalog::PartsDatabaseExists(partition.file)) continue;

        const std::string& name = partition.name;
        PdbDataSource& record = m_dataSources[name];
        record.path = partition.file;
        record.columns = SearchPlugin::CColumnSet{{SearchPlugin::PlaceInfo::PI_COLUMN_NAME, 2}};
        record.lastWriteTime = GetFileLastWriteTime(record.path);
        m_dsNames.insert(name);
    }
}

bool CPdbDataProvider::Impl::IsValid() {
    // Once false, the flag stays false.
    m_isValid = m_isValid && !m_libraryFile.empty() && m_server != nullptr;
    return m_isValid;
}

SearchPlugin::CColumnSet CPdbDataProvider::Impl::Columns(const std::string& ds) const {
    const auto it = m_dataSources.find(ds);
    return it == m_dataSources.end() ? SearchPlugin::CColumnSet() : it->second.columns;
}

std::int64_t CPdbDataProvider::Impl::GetLastModificationTime(const std::string& ds) const {
    const auto it = m_dataSources.find(ds);
    return it == m_dataSources.end() ? 0 : it->second.lastWriteTime;
}

bool CPdbDataProvider::Impl::GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
    m_observer = &observer;
    // Whatever the outcome, the earlier search is over: its rows must not follow this call.
    EndSearch();

    const auto record = m_dataSources.find(ds);
    if (record == m_dataSources.end()) return false;

    m_search = PartSearch::Start(
        {*m_owner, *m_server, m_observer, ds, record->second.columns, *m_symbolNames}, record->second.path);
    if (m_search == nullptr) return false;
    m_dsName = ds;
    return true;
}

bool CPdbDataProvider::Impl::GetNext(SearchPlugin::CRow& row) {
    if (m_search == nullptr) return false;
    SearchPlugin::PerfCounter counter("CPdbDataProvider", "GetNext");
    return FillRow(row);
}

bool CPdbDataProvider::Impl::FillRow(SearchPlugin::CRow& row) {
    if (m_search->FillRow(row)) return true;
    // The search is over: let go of its objects now, so that a finished search holds no read
    // snapshot of the files while the host sits idle. The next GetNext still gives false.
    EndSearch();
    return false;
}

void CPdbDataProvider::Impl::EndSearch() {
    m_search.reset();
}

}  // namespace FreeFormSearch
