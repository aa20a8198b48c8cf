// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace ffstest {

// SymbolProviderAccess lets a test register data sources in, and parse one symbol with, any symbol
// provider, also an object of exactly CSymbolDataProvider: only such an object (and the central
// library's) searches with the provider's own readers, so tests reach its protected members
// through pointers to members instead of through a class of their own. Never instantiated.
class SymbolProviderAccess : public FreeFormSearch::CSymbolDataProvider {
public:
    SymbolProviderAccess() = delete;

    // Register registers data source `name` with directory `path`, as a derived provider does; with
    // `withPlaceInfoColumn` its column set starts with the place-information column.
    static void Register(CSymbolDataProvider& provider, const std::string& name, const std::string& path,
                         bool withPlaceInfoColumn = false) {
        SearchPlugin::CColumnSet columns;
        if (withPlaceInfoColumn) columns.insert({SearchPlugin::PlaceInfo::PI_COLUMN_NAME, 2});
        (provider.*&SymbolProviderAccess::RegisterDataSource)(name, path, columns);
    }

    // Parse runs ParseSymbol of `provider` for symbol `name` of data source `ds` on an empty
    // m_symbol, and gives what it wrote there: nothing when the file gives no row.
    static SearchPlugin::CRow Parse(CSymbolDataProvider& provider, const std::string& ds,
                                    const std::string& name) {
        provider.*& SymbolProviderAccess::m_dsName = ds;
        SearchPlugin::CRow& symbol = provider.*&SymbolProviderAccess::m_symbol;
        symbol.clear();
        const std::string path = (provider.*&SymbolProviderAccess::DataSourcePath)(ds);
        (provider.*&SymbolProviderAccess::ParseSymbol)(path, name);
        return symbol;
    }
};

}  // namespace ffstest
