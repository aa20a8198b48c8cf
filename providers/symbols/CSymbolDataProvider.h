#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProviderBase.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/providers/symbols/NameMemo.h>
#include <ffsearch/providers/symbols/SymbolDataSource.h>
#include <ffsearch/providers/symbols/SymbolRows.h>

namespace FreeFormSearch {

/// CSymbolDataProvider is the provider of symbol data sources: named directories whose "sym"
/// subdirectory holds one text file per symbol. GetFirst lists the symbols, reads and parses every
/// file into a row and keeps the rows; GetNext hands them out in the order the finder listed them,
/// each completed by a place-information cell and "Duplicated" = "Uninitialized". Property columns
/// join a data source's column set the first time a symbol has them, and the search's observer hears
/// of each.
///
/// The class registers no data source itself: derived providers fill m_dsNames and m_dataSources in
/// their constructors. It keeps a pointer to the settings, which must outlive it, and borrows the
/// observer of the current search. Threads: IsValid, GetType, GetDSNames and Columns run under the
/// provider's lock; GetFirst and GetNext take none, so one search runs at a time and no Columns call
/// may overlap a search of the same provider.
class FFS_EXPORT CSymbolDataProvider : public SearchPlugin::IDataProviderBase, public DPConfiguration {
public:
    /// Makes a provider with no data sources whose symbol properties are named through `settings`
    /// (borrowed; it must outlive the provider).
    explicit CSymbolDataProvider(const IVelaLibrariesSettings& settings);
    ~CSymbolDataProvider() override;

    /// initialize gives IsValid().
    bool initialize() override;
    /// Repair has nothing to mend; always true.
    bool Repair(const std::string& ds) override;
    /// IsValid gives true: nothing makes a symbol provider unusable.
    bool IsValid() const override;
    /// GetType gives "Symbols".
    const char* GetType() const override;
    /// GetDSNames gives the names of the registered data sources.
    const SearchPlugin::CNameSet GetDSNames() const override;
    /// Columns gives a copy of the columns known for `ds`; the empty set for an unknown name.
    SearchPlugin::CColumnSet Columns(const std::string& ds) const override;
    /// GetFirst reads every symbol of `ds` and gives whether there is a row to fetch. False, with
    /// nothing changed, when the provider is not valid. Keeps `observer` until the next GetFirst.
    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) override;
    /// GetNext writes the next row's cells into `row` (other entries of `row` stay) and gives whether
    /// a further row remains. Past the last row, or before any GetFirst: false, `row` untouched.
    bool GetNext(SearchPlugin::CRow& row) override;
    /// IsLive gives false.
    bool IsLive() override;
    /// GetRepairDetails gives the empty text.
    std::string GetRepairDetails(const std::string& ds) const override;
    /// Symbol data sources carry no modification time: always 0, and the call never waits.
    std::int64_t GetLastModificationTime(const std::string& ds) const override;

protected:
    /// ParseSymbol reads the file of symbol `name` of directory `dir` and writes its cells into
    /// m_symbol: one per property line, and "Symbol" = PrepareSymbolValue(name). An unreadable file
    /// leaves m_symbol untouched.
    virtual void ParseSymbol(const std::string& dir, const std::string& name);
    /// ReadSymbolFile reads dir + "/sym/" + name whole. On true, `buffer` holds `size` bytes and a NUL
    /// after them, allocated with new[] and owned by the caller. On false `buffer` holds nothing to
    /// free; `size` is the file's length when the file was opened but could not be read in full.
    /// Only regular files below 2 GiB are read; anything else gives false without waiting.
    virtual bool ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer, long& size);
    /// PrepareSymbolValue gives the "Symbol" cell: m_dsName ":" name as one tagged value.
    virtual std::string PrepareSymbolValue(const std::string& name);
    /// ParseULine records the property of one logical line if it is a property line: "U", a space,
    /// six fields each ended by a space, then name "=" value. `continued` tells that the line holds
    /// the LF bytes of continuations, which are dropped from name and value. Name and value are
    /// trimmed of the white space of the global locale as it was when the search (or, before any
    /// search, the provider) began.
    virtual void ParseULine(const std::string& line, bool continued);

    /// InitLocalResult replaces m_symbols by the rows of the symbols of m_dsName; always true.
    bool InitLocalResult();
    /// GetColumn finds the column `name` of the current data source, or adds it as a property column
    /// and tells the observer. The iterator stays valid for the provider's lifetime.
    SearchPlugin::CColumnSet::const_iterator GetColumn(const std::string& name);

    /// True from construction on.
    bool m_isValid;
    /// The names of the registered data sources.
    SearchPlugin::CNameSet m_dsNames;
    /// Case-sensitive; GetFirst and GetColumn create the record of a name they do not find.
    std::map<std::string, SymbolDataSource> m_dataSources;
    /// The data source of the current search.
    std::string m_dsName;
    /// The rows of the current search, packed; their column numbers index m_rowColumns.
    SymbolRows m_symbols;
    /// The row that GetNext delivers next.
    SymbolRows::Position m_current;
    /// The observer of the current search; borrowed, null before the first GetFirst.
    SearchPlugin::IDataProviderObserver* m_observer;
    /// The settings given at construction; borrowed.
    const IVelaLibrariesSettings* m_settings;
    /// The row of the symbol being parsed.
    SearchPlugin::CRow m_symbol;

private:
    /// ScanLines cuts buffer[0..size] (buffer[size] is NUL) into logical lines in place, in one pass,
    /// and hands every non-empty one to ParseULine; where ParseULine is this class's own, it leaves
    /// the work to ScanPropertyLines.
    void ScanLines(char* buffer, long size);
    /// ScanPropertyLines is ScanLines for this class's own ParseULine: it cuts out only the lines
    /// that begin with "U " and hands them to ReadProperty in place.
    void ScanPropertyLines(char* buffer, long size);
    /// ColumnRef is a column with its number among the row columns, or kNoNumber when not known.
    static constexpr std::uint32_t kNoNumber = static_cast<std::uint32_t>(-1);
    struct ColumnRef {
        SearchPlugin::CColumnSet::const_iterator column;
        std::uint32_t number;
    };
    /// FindColumn is GetColumn; while a search parses, it also gives the column's row number.
    ColumnRef FindColumn(std::string_view name);
    /// PropertyColumn gives the column of the property `name`: FindColumn of the settings' column name
    /// for it. While a search parses, the answer for each exact name is kept for the rest of it, as
    /// the settings cannot change during a search.
    ColumnRef PropertyColumn(std::string_view name);
    /// Remembers tells whether FindColumn and PropertyColumn may keep their answers: while a search
    /// parses, and the data source is the one it began with.
    bool Remembers() const;
    /// RowColumnNumber gives the number of `column` among the row columns, adding it when new.
    std::uint32_t RowColumnNumber(SearchPlugin::CColumnSet::const_iterator column);
    /// SetCell writes the cell `column` of m_symbol, reusing the nodes of earlier symbols; while
    /// cells are collected, it adds a view of `text` to m_pendingCells instead.
    void SetCell(ColumnRef column, const char* text, std::size_t size);
    /// WriteSymbolCell is SetCell when cells are not collected.
    void WriteSymbolCell(SearchPlugin::CColumnSet::const_iterator column, const char* text, std::size_t size);
    /// ClearSymbol empties m_symbol and keeps its nodes for the next symbol.
    void ClearSymbol();
    /// StoreSymbol appends m_symbol to m_symbols.
    void StoreSymbol();
    /// StorePendingCells appends the collected cells to m_symbols as one row in column order, the
    /// last cell of a column in place of earlier ones.
    void StorePendingCells();
    /// FindOrAddColumn is GetColumn without the remembered names.
    SearchPlugin::CColumnSet::const_iterator FindOrAddColumn(std::string_view name);
    /// OpenSymbolFile opens dir + "/sym/" + name for reading; -1 when it cannot.
    int OpenSymbolFile(const std::string& dir, const std::string& name);
    /// ReadSymbolBytes is ReadSymbolFile.
    bool ReadSymbolBytes(const std::string& dir, const std::string& name, char*& buffer, long& size);
    /// ReadIntoReadBuffer is ReadSymbolFile into m_readBuffer, grown as needed: `buffer` points into it
    /// and stays valid until the next read.
    bool ReadIntoReadBuffer(const std::string& dir, const std::string& name, char*& buffer, long& size);
    /// ReadProperty is what ParseULine does, on any text; with `writable` (the address of `line`'s
    /// bytes, which it may rewrite) a continued line is joined in place.
    void ReadProperty(std::string_view line, bool continued, char* writable);
    /// OwnsReading tells whether ParseULine and ReadSymbolFile are certainly this class's own for the
    /// object at hand, so that parsing may call their work directly and reuse one read buffer.
    bool OwnsReading() const;
    /// PrepareFixedCells makes sure the place text and the fixed columns fit the current row.
    void PrepareFixedCells();
    /// RowShape gives the kept row whose property columns are those of m_nextCells, or makes one; null
    /// when the row is to be written cell by cell.
    struct RowShapeEntry;
    RowShapeEntry* RowShape();
    /// EndParse ends what InitLocalResult set up for parsing, however it ends.
    void EndParse();
    /// UseGlobalLocale takes the global locale's white space for trimming.
    void UseGlobalLocale();

    /// Columns of the stored rows, by number, and the number of each.
    std::vector<SearchPlugin::CColumnSet::const_iterator> m_rowColumns;
    std::unordered_map<const SearchPlugin::CColumn*, std::uint32_t> m_rowColumnNumbers;
    /// The place of each row column in the column set's order, by number.
    std::vector<std::uint32_t> m_rowColumnRanks;
    std::vector<SymbolRows::Cell> m_rowCells;
    /// While m_collecting, a symbol's cells as views of the read buffer and m_symbolCell, in the
    /// order they were met; m_symbol is not used then.
    std::vector<SymbolRows::Cell> m_pendingCells;
    /// The columns of the cells that StorePendingCells stored last, in the order met, and which of
    /// them it stored in which order.
    std::vector<std::uint32_t> m_pendingColumns;
    std::vector<std::uint32_t> m_pendingOrder;
    bool m_collecting;
    std::string m_symbolCell;
    /// While m_collecting, the text that every "Symbol" cell of the search begins with.
    std::string m_symbolPrefix;
    std::vector<SearchPlugin::CRow::node_type> m_spareCells;
    /// Reused text, so that reading and parsing a file allocates nothing once they have grown.
    std::string m_spareLine;
    std::vector<char> m_readBuffer;
    std::string m_path;
    std::string m_name;
    std::string m_value;
    std::string m_symbolText;
    SearchPlugin::CColumn m_columnProbe;
    std::locale m_locale;
    const std::ctype<char>* m_ctype;
    /// The place information of the rows, serialised once for its type and data source name.
    std::string m_placeType;
    std::string m_placeName;
    std::string m_placeText;
    bool m_placeValid;
    /// The columns that FindColumn and PropertyColumn gave during the parse of the current search, by
    /// column name and by property name, and the data source the parse began with.
    NameMemo<ColumnRef> m_knownColumns;
    NameMemo<ColumnRef> m_knownProperties;
    std::string m_knownColumnsSource;
    bool m_parsing;
    /// The "sym" folder of m_symDirPath, open while a search parses; -1 otherwise.
    int m_symDir;
    std::string m_symDirPath;
    /// The place-information and "Duplicated" columns of the current search, once its first row
    /// has looked them up.
    bool m_fixedColumnsValid;
    std::string m_fixedColumnsSource;
    SearchPlugin::CColumnSet::const_iterator m_placeColumn;
    SearchPlugin::CColumnSet::const_iterator m_duplicatedColumn;
    /// Whether the current search is of an object of this class or the central library's.
    bool m_ownedSearch;
    /// The cells of the row that GetNext delivers, as read from m_symbols.
    std::vector<SymbolRows::Cell> m_nextCells;
    /// Rows of the current search's fixed cells and property cells, each with the column numbers of
    /// its property cells, from which GetNext copies rows; made again when the fixed cells change.
    struct RowShapeEntry {
        std::vector<std::uint32_t> columns;
        SearchPlugin::CRow row;
        /// The texts of the property cells of `row`, in column order.
        std::vector<std::string*> texts;
    };
    std::vector<RowShapeEntry> m_rowShapes;
    std::size_t m_lastShape;
    /// While m_collecting, the "Symbol" column, once the search's first symbol has looked it up.
    ColumnRef m_symbolColumn;
    bool m_symbolColumnValid;
};

}  // namespace FreeFormSearch
