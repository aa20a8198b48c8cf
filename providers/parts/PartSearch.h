// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/rows/RowCells.h>
#include <ffsearch/providers/rows/RowTemplates.h>

namespace FreeFormSearch {

// PartStepOutput gives the query of one step of a part row's assembly the outputs it fills: those
// that the step's text form reads, the others null. The search keeps them from row to row for
// their room; only their step writes them, and the cells of a row view them until it is written.
struct PartStepOutput {
    CellOwner<CString>* text;
    int* number;
    CellOwner<CStringArray>* list;
    CellOwner<CStringArray>* second;
    CArray<int, int>* flags;
};

// PartQuery is what the queries of one part's row read: borrowed for the row.
struct PartQuery {
    CLibPart& libPart;
    CPartsDBPI& partsDB;
    const char* part;
};

// PartSearch is the state of one search of a parts partition, made when the search starts and
// dropped when it ends: the open parts database and library part, the part numbers and the
// position, and what the row assembly keeps from row to row (the steps' outputs, the columns looked
// up, the row templates). It owns the database objects and releases the parts database before the
// library part. The provider, the server, the observer, the column set and the cache are borrowed
// and outlive the search. Not thread-safe: one search runs at a time.
class PartSearch {
public:
    // What a search works with, all borrowed.
    struct Setting {
        // The provider, whose GetType every row's place information names.
        CPdbDataProvider& owner;
        CLibServer& server;
        // Told of each column added; may be null.
        SearchPlugin::IDataProviderObserver* observer;
        // The searched data source's name and its column set, which the search adds columns to.
        const std::string& dsName;
        SearchPlugin::CColumnSet& columns;
        const SymbolNamesCache& symbolNames;
    };

    // Start opens the parts database at `path` and reads its part numbers: the search, or null when
    // the database does not open or holds no part.
    static std::unique_ptr<PartSearch> Start(const Setting& setting, const std::string& path);
    ~PartSearch();
    PartSearch(const PartSearch&) = delete;
    PartSearch& operator=(const PartSearch&) = delete;

    // FillRow writes the cells of the next part into `row` (each replacing what the row held under
    // its column) and advances: true while a part remains after it.
    // REQUIRES: a part remains (the search's last FillRow, if any, gave true).
    bool FillRow(SearchPlugin::CRow& row);

private:
    using Column = SearchPlugin::CColumnSet::const_iterator;

    PartSearch(const Setting& setting, std::unique_ptr<CPartsDBPI> partsDB);

    // RunStep runs step I of the table for the part of `query`. Inline: FillRow is the steps
    // written out one after the other.
    template <std::size_t I>
    __attribute__((always_inline)) inline void RunStep(const PartQuery& query);
    // CompleteSymbols writes under `column` the part's symbol references completed from the symbol
    // names cache: those of `list` when `listed` (the library lists symbols for the part),
    // `preferred` first; else those of the "Symbol" cell that a property wrote.
    void CompleteSymbols(const CStringArray& list, Column column, bool listed, const CString& preferred);
    // AppendCompletedSymbol appends to `text` the tagged full names (each as JoinMultiValue appends
    // it) that the cache gives for `symbol`; the cache does not change during a search, so its
    // answers are kept for it.
    void AppendCompletedSymbol(std::string& text, const std::string& symbol);
    // Preferred gives the part's default symbol name when the parts database gave one, else the
    // empty text: the symbol reference that stands first.
    const CString& Preferred() const;
    // PlaceText gives the serialised place information of a row, made again only when what it says
    // differs from the previous row's. REQUIRES: `type` is not null.
    const CellOwner<std::string>& PlaceText(const char* type, bool hasSymbol, bool hasPart);

    // StepColumn gives the column `name` of step `step`, looked up (and added) once per search: a
    // column set never loses a column, so the first answer stays the answer. Inline: every cell of
    // a row passes through it.
    Column StepColumn(std::size_t step, const char* name) {
        const Column known = m_stepColumns[step];
        return known != m_columns.end() ? known : LookUpStepColumn(step, name);
    }
    // LookUpStepColumn is StepColumn's first lookup of a step's column in a search.
    Column LookUpStepColumn(std::size_t step, const char* name);
    // PropertyColumn gives the column of a property name, looked up once per search and name.
    Column PropertyColumn(const std::string& name);
    // GetColumn gives the property column `name`, adding it (and telling the observer) when new.
    Column GetColumn(const std::string& name);

    CPdbDataProvider& m_owner;
    SearchPlugin::IDataProviderObserver* m_observer;
    const std::string m_dsName;
    SearchPlugin::CColumnSet& m_columns;
    const SymbolNamesCache& m_symbolNames;
    // Declared before the parts database, so that it goes after it.
    std::unique_ptr<CLibPart> m_libPart;
    std::unique_ptr<CPartsDBPI> m_partsDB;
    CellOwner<CStringArray> m_partNumbers;
    std::int32_t m_index = 0;

    RowCells m_cells;
    RowTemplates m_templates;
    // The steps' outputs by kind, each step's at its place among the steps whose form reads the kind.
    std::vector<CellOwner<CString>> m_texts;
    std::vector<int> m_numbers;
    std::vector<CellOwner<CStringArray>> m_lists;
    std::vector<CellOwner<CStringArray>> m_seconds;
    CArray<int, int> m_flags;
    // Whether the default symbol was found for this row.
    bool m_hasPreferred = false;
    // The completed symbol references of this row, and the text of every "Duplicated" cell.
    CellOwner<std::string> m_symbols;
    const CellOwner<std::string> m_uninitialized{std::string("Uninitialized")};
    // StepColumn's answers, by step; the column set's end() until looked up.
    std::vector<Column> m_stepColumns;
    std::unordered_map<std::string, Column> m_propertyColumns;
    std::unordered_map<std::string, std::string> m_completedSymbols;
    // PlaceText's last answer and what it was made from.
    bool m_placeValid = false;
    std::string m_placeType;
    bool m_placeHasSymbol = false;
    bool m_placeHasPart = false;
    CellOwner<std::string> m_placeText;
};

}  // namespace FreeFormSearch
