// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/parts/PdbDataSource.h>

namespace FreeFormSearch {

// CPdbDataProvider::Impl holds all state of a parts provider: the registered data sources, the open
// library server, and the objects of the current search (parts database, library part, part
// numbers and position). It owns the library objects and releases them in the order parts
// database, library part, server. Not thread-safe: the provider serialises the accessors with its
// lock and runs one search at a time.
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

    // Row assembly (PartRowAssembly.cpp).
    // FillRow writes the cells of the part at m_index into `row` and advances: true while a part
    // remains. When no part remains after it (or none was left) it releases the search's objects.
    bool FillRow(SearchPlugin::CRow& row);
    // GetColumn gives the property column `name` of the searched data source, adding it (and
    // telling the observer) when it is new. REQUIRES: a search is running (m_columns is set).
    SearchPlugin::CColumnSet::const_iterator GetColumn(const std::string& name);
    // PrepareMultiValue gives the multi-value text of `values`, those equal to `preferred`
    // (ignoring case) first.
    static std::string PrepareMultiValue(const CStringArray& values, const CString& preferred);

    // The columns that a row writes under fixed names, in the order of kFixedColumnNames.
    enum EFixedColumn {
        kPartNumberColumn,
        kPartLabelColumn,
        kPartNameColumn,
        kPartTypeColumn,
        kDescriptionColumn,
        kTimestampColumn,
        kTopCellColumn,
        kBottomCellColumn,
        kAlternateCellsColumn,
        kRefDesPrefixColumn,
        kHeightColumn,
        kUndersideSpaceColumn,
        kSymbolGatesColumn,
        kPartGatesColumn,
        kPinsColumn,
        kCellColumn,
        kSymbolColumn,
        kModelsColumn,
        kReuseBlocksColumn,
        kPlaceInfoColumn,
        kDuplicatedColumn,
        kFixedColumnCount
    };
    // ColumnRef is a column of the searched data source as the assembly keeps it between rows.
    struct ColumnRef {
        SearchPlugin::CColumnSet::const_iterator column;
    };
    // WriteCells puts the gathered cells (m_cells) into `row`, each replacing what the row held
    // under its column, and empties m_cells.
    void WriteCells(SearchPlugin::CRow& row);
    // CompletedSymbol gives the tagged full names (each as JoinMultiValue appends it) that the
    // symbol names cache gives for `symbol`. The cache object does not change after the provider is
    // made, so its answers are kept for the search; the text lasts until the next call.
    const std::string& CompletedSymbol(const std::string& symbol);
    // PlaceText gives the serialised place information of a row of the current search, made again
    // only when what it says differs from the previous row's. REQUIRES: `type` is not null.
    const std::string& PlaceText(const char* type, bool hasSymbol, bool hasPart);
    // FixedColumn gives GetColumn of a fixed name, looked up once per search: a column set never
    // loses a column, so the first answer stays the answer. REQUIRES: a search is running.
    // Inline: every cell of a row passes through it, and it looks a column up once.
    ColumnRef& FixedColumn(EFixedColumn column) {
        std::optional<ColumnRef>& found = m_fixedColumns[column];
        return found ? *found : LookUpFixedColumn(column);
    }
    // LookUpFixedColumn is FixedColumn's first lookup of `column` in a search.
    ColumnRef& LookUpFixedColumn(EFixedColumn column);
    // PropertyColumn gives GetColumn of a property name, looked up once per search and name.
    ColumnRef& PropertyColumn(const std::string& name);
    struct CellPlan;
    // CurrentPlan gives the plan of the cells in m_cells: the indexes of the cells that a fresh row
    // takes, in the row's order (of several cells of one column, the last written), and that row.
    const CellPlan& CurrentPlan();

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
    std::unique_ptr<CLibPart> m_libPart;
    CStringArray m_partNumbers;
    std::int32_t m_index = 0;
    std::unique_ptr<CPartsDBPI> m_partsDB;
    std::shared_ptr<SymbolNamesCache> m_symbolNames;
    std::string m_type;
    // Column set of the searched data source: a node of m_dataSources, stable while the map lives.
    SearchPlugin::CColumnSet* m_columns = nullptr;
    // Cells of the row being assembled, with room kept from row to row. A cell's column is a
    // ColumnRef of m_fixedColumns or m_propertyColumns, whose addresses stay put during a search.
    // A cell's text is its own or, when `borrowed` is set, a text that stays put until the row is
    // written (a query's output kept in this object), copied once straight into the row.
    struct PendingCell {
        PendingCell(ColumnRef* c, std::string&& t) : column(c), text(std::move(t)) {}
        PendingCell(ColumnRef* c, const std::string* b) : column(c), borrowed(b) {}
        const std::string& Text() const { return borrowed != nullptr ? *borrowed : text; }

        ColumnRef* column;
        std::string text;
        const std::string* borrowed = nullptr;
    };
    std::vector<PendingCell> m_cells;
    // The single-text outputs of one assembly, one per fixed column, whose cells borrow them;
    // kept from row to row for their room.
    std::array<CString, kFixedColumnCount> m_texts;
    // The default symbol name of one assembly, kept from row to row for its room.
    CString m_defaultSymbol;
    // The completed symbol references of one assembly, kept from row to row for its room.
    std::string m_symbols;
    // CurrentPlan's answers for the sequences of columns that rows wrote (the columns in the order
    // the steps wrote them): a search meets few of them, so each is worked out once. A column set
    // keeps its order as it grows, so an answer stays right; emptied when a search ends.
    struct CellPlan {
        std::vector<const ColumnRef*> written;
        std::vector<std::uint32_t> order;
        // A row of the columns of `order` with empty cells: a copy of it is a fresh row's tree,
        // made without comparing columns.
        SearchPlugin::CRow row;
    };
    std::vector<CellPlan> m_plans;
    // Working lists of one assembly, kept from row to row for their room.
    CStringArray m_list;
    CStringArray m_pinNumbers;
    CStringArray m_pinTypes;
    CStringArray m_propertyNames;
    CStringArray m_propertyValues;
    CArray<int, int> m_propertyFlags;
    // PlaceText's last answer and what it was made from; emptied when a search ends.
    struct PlaceTextMemo {
        bool valid = false;
        std::string type;
        bool hasSymbol = false;
        bool hasPart = false;
        std::string text;
    } m_placeText;
    // CompletedSymbol's answers for the current search (up to a bound; names compared byte for
    // byte); emptied when a search ends.
    std::unordered_map<std::string, std::string> m_completedSymbols;
    // FixedColumn's and PropertyColumn's answers for the current search (property names compared
    // byte for byte); emptied when a search ends.
    std::array<std::optional<ColumnRef>, kFixedColumnCount> m_fixedColumns;
    std::unordered_map<std::string, ColumnRef> m_propertyColumns;
};

}  // namespace FreeFormSearch
