// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>
#include <ffsearch/providers/symbols/SymbolDataSource.h>
#include <ffsearch/providers/symbols/SymbolFileReader.h>
#include <ffsearch/providers/symbols/SymbolSearch.h>

namespace FreeFormSearch {

// CSymbolDataProvider::Impl holds what a symbol provider keeps apart from the members its derived
// classes use: the registry of data sources, the observer, the current search (a SymbolSearch, made
// by InitLocalResult and dropped with the last row) and the room that reading reuses. It carries out
// the provider's operations and the default reading steps. The reading path is chosen once per
// search: an object whose class replaces no reading step reads with the own readers, which cut out
// only the property lines and collect cells as views of the read bytes; any other object reads
// through its reading steps into m_symbol. Both give the same rows. Not thread-safe: the provider
// serialises the accessors with its lock and runs one search at a time.
class __attribute__((visibility("hidden"))) CSymbolDataProvider::Impl final {
public:
    explicit Impl(CSymbolDataProvider& owner);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool IsValid() const { return m_isValid; }
    const SearchPlugin::CNameSet& GetDSNames() const { return m_dsNames; }
    // Columns gives the columns of `ds`, empty for an unknown name; unknown names stay unknown.
    SearchPlugin::CColumnSet Columns(const std::string& ds) const;
    void RegisterDataSource(const std::string& name, const std::string& path, SearchPlugin::CColumnSet columns);
    std::string DataSourcePath(const std::string& name) const;

    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds);
    bool GetNext(SearchPlugin::CRow& row);
    bool InitLocalResult();
    SearchPlugin::CColumnSet::const_iterator GetColumn(const std::string& name) { return FindColumn(name).column; }

    // The default reading steps.
    void ParseSymbol(const std::string& dir, const std::string& name);
    bool ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer, long& size);
    std::string PrepareSymbolValue(const std::string& name);
    void ParseULine(const std::string& line, bool continued);

private:
    using ColumnRef = SymbolSearch::ColumnRef;

    // OwnsReading tells whether the owner's class replaces none of the reading steps.
    bool OwnsReading() const;
    // Collecting tells whether the current search parses with the own readers.
    bool Collecting() const { return m_search && m_search->Parsing() && m_search->OwnReaders(); }
    // Remembers tells whether FindColumn and PropertyColumn may keep their answers: while a search
    // parses, and the data source is the one it began with.
    bool Remembers() const;
    // FindColumn is GetColumn; while a search parses, it also gives the column's row number.
    ColumnRef FindColumn(std::string_view name);
    // PropertyColumn gives the column of the property `name`: FindColumn of the settings' column name
    // for it. While a search parses, the answer for each exact name is kept for the rest of it, as
    // the settings cannot change during a search.
    ColumnRef PropertyColumn(std::string_view name);
    // FindOrAddColumn is GetColumn without the remembered names.
    SearchPlugin::CColumnSet::const_iterator FindOrAddColumn(std::string_view name);

    // ParseWithOwnReaders is ParseSymbol of the own readers: the file read into the search's buffer,
    // the property lines cut out in place, the cells collected into the search as views of it.
    void ParseWithOwnReaders(const std::string& dir, const std::string& name);
    // ParseThroughReadingSteps is ParseSymbol through the reading steps, into m_symbol.
    void ParseThroughReadingSteps(const std::string& dir, const std::string& name);
    // SetCell writes a cell of the symbol being parsed: into the search while it collects, else
    // into m_symbol.
    void SetCell(const ColumnRef& column, const char* text, std::size_t size);
    // WriteSymbolCell writes the cell `column` of m_symbol, reusing the nodes of earlier symbols.
    void WriteSymbolCell(SearchPlugin::CColumnSet::const_iterator column, const char* text, std::size_t size);
    // ClearSymbol empties m_symbol and keeps its nodes for the next symbol.
    void ClearSymbol();
    // PrepareDeliveredCells makes sure the place text and the delivered steps' columns fit the
    // current row.
    void PrepareDeliveredCells();
    // UseGlobalLocale takes the global locale's white space for trimming.
    void UseGlobalLocale();

    CSymbolDataProvider& m_owner;
    const bool m_isValid = true;
    SearchPlugin::CNameSet m_dsNames;
    // Case-sensitive; GetFirst and GetColumn create the record of a name they do not find.
    std::map<std::string, SymbolDataSource> m_dataSources;
    // The observer of the current search; borrowed, null before the first GetFirst.
    SearchPlugin::IDataProviderObserver* m_observer = nullptr;
    std::unique_ptr<SymbolSearch> m_search;

    // Reused room, so that reading and parsing a file allocates nothing once it has grown.
    SymbolFileReader m_files;  // reads outside a search
    std::vector<SearchPlugin::CRow::node_type> m_spareCells;
    std::string m_spareLine;
    std::string m_value;
    std::string m_name;
    std::string m_symbolText;
    std::string m_symbolCell;
    SearchPlugin::CColumn m_columnProbe;
    std::locale m_locale;
    const std::ctype<char>* m_ctype = nullptr;
};

}  // namespace FreeFormSearch
