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
        m_symbolNames = std::make_shared<SymbolNamesCache>();
        m_symbolNames->Build(builder, "SQL::" + m_table);
    }

    m_server.reset(new CLibServer(nullptr));
    if (m_server->Init() != 0 || m_server->Load(m_libraryFile.c_str(), 1) != 0) m_isValid = false;
    // Partitions are listed even from a library that did not load; the list is then empty.
    RegisterPartitions();
}

CPdbDataProvider::Impl::~Impl() {
    m_partsDB.reset();
    m_libPart.reset();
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

    m_partsDB.reset(new CPartsDBPI());
    if (m_partsDB->Init(record->second.path.c_str(), nullptr, 1, 1) == 0) {
        EndSearch();
        return false;
    }
    m_partsDB->GetAllPartNumbers(m_partNumbers);
    if (m_partNumbers.IsEmpty()) {
        EndSearch();
        return false;
    }

    m_dsName = ds;
    m_columns = &record->second.columns;
    m_libPart.reset(new CLibPart(m_server.get(), nullptr));
    m_index = 0;
    return true;
}

bool CPdbDataProvider::Impl::GetNext(SearchPlugin::CRow& row) {
    if (m_libPart == nullptr) return false;
    SearchPlugin::PerfCounter counter("CPdbDataProvider", "GetNext");
    return FillRow(row);
}

void CPdbDataProvider::Impl::EndSearch() {
    m_partsDB.reset();
    m_libPart.reset();
    m_partNumbers.RemoveAll();
    m_index = 0;
    m_columns = nullptr;
    m_fixedColumns.fill(std::nullopt);
    m_propertyColumns.clear();
    m_placeText = PlaceTextMemo();
    m_plans.clear();
    m_completedSymbols.clear();
}

}  // namespace FreeFormSearch
