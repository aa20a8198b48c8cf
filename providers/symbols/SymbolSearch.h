// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/providers/rows/RowCells.h>
#include <ffsearch/providers/rows/RowTemplates.h>
#include <ffsearch/providers/symbols/NameMemo.h>
#include <ffsearch/providers/symbols/SymbolFileReader.h>
#include <ffsearch/providers/symbols/SymbolRows.h>

namespace FreeFormSearch {

/// SymbolSearch is the state of one search of a symbol provider: made when the search begins,
/// filled while the symbol files are parsed, and dropped with the last row it delivers. It keeps
/// the rows packed (SymbolRows), numbers the columns they use, remembers the columns that names gave
/// during the parse, and assembles the host's rows from the stored rows and the delivered steps of
/// kSymbolSteps. Column iterators point into the column set of the searched data source, which
/// outlives the search. Not thread-safe.
class SymbolSearch {
public:
    /// ColumnRef is a column with its number among the row columns, or kNoNumber when not known.
    static constexpr std::uint32_t kNoNumber = static_cast<std::uint32_t>(-1);
    struct ColumnRef {
        SearchPlugin::CColumnSet::const_iterator column;
        std::uint32_t number;
    };

    using Column = SearchPlugin::CColumnSet::const_iterator;

    /// DeliveredCells is what the delivered steps of kSymbolSteps write: their columns, by step, and
    /// the place text. The provider looks them up at the first row and again whenever what they say
    /// changes; `valid` and the other fields record what they were made from.
    struct DeliveredCells {
        bool valid = false;
        std::string source;  ///< the data source the columns were looked up for
        std::vector<Column> columns;
        bool placeValid = false;
        std::string placeType;  ///< what the place text was made from
        std::string placeName;
        CellOwner<std::string> placeText;
    };

    /// `dataSource` is the data source searched; `ownReaders` tells that the provider's own readers
    /// serve, so that cells are collected as views of the read bytes (AddCell) instead of a row map.
    SymbolSearch(std::string dataSource, bool ownReaders);

    const std::string& DataSource() const { return m_dataSource; }
    bool OwnReaders() const { return m_ownReaders; }
    /// Parsing tells whether the files are still being parsed; EndParse ends that.
    bool Parsing() const { return m_parsing; }
    void EndParse();
    /// Files reads the symbol files of the search.
    SymbolFileReader& Files() { return m_files; }

    /// The columns that names gave during the parse: by column name and by property name.
    NameMemo<ColumnRef>& KnownColumns() { return m_knownColumns; }
    NameMemo<ColumnRef>& KnownProperties() { return m_knownProperties; }
    /// RowColumnNumber gives the number of `column` among the row columns, adding it when new.
    std::uint32_t RowColumnNumber(SearchPlugin::CColumnSet::const_iterator column);

    // ---- Own readers: the cells of a symbol as views of bytes that the search holds, stored as one
    // row when the symbol is done.
    /// ReadSymbol starts the next symbol: it forgets the cells of the last one and reads the file of
    /// `name` in `dir` into the search's read buffer. It gives the file's `size` bytes, followed by a
    /// NUL, or null when the file gives no row. The bytes stay put until the next ReadSymbol.
    char* ReadSymbol(const std::string& dir, const std::string& name, long& size);
    /// AddCell adds a cell whose text lies in the bytes that ReadSymbol gave. Inline: every cell
    /// passes here.
    void AddCell(const ColumnRef& column, const char* text, std::size_t size) {
        const std::uint32_t number =
            column.number != kNoNumber ? column.number : RowColumnNumber(column.column);
        m_pendingCells.push_back(SymbolRows::Cell{number, text, size});
    }
    /// AddReference adds the symbol reference of `name` under `column`: the tagged data source name,
    /// ":" and `name`, as PrepareSymbolValue makes it, made in the search's own room.
    void AddReference(const ColumnRef& column, const std::string& name);
    /// EndSymbol stores the symbol's cells, if any, as one row in column order, the last cell of a
    /// column in place of earlier ones, and forgets them. A large text is taken with the read buffer
    /// instead of being copied.
    void EndSymbol();
    /// SymbolColumn is the "Symbol" column, once looked up.
    bool HasSymbolColumn() const { return m_symbolColumnValid; }
    const ColumnRef& SymbolColumn() const { return m_symbolColumn; }
    void SetSymbolColumn(const ColumnRef& column) {
        m_symbolColumn = column;
        m_symbolColumnValid = true;
    }

    // ---- Reading steps of a derived class: a finished row map.
    /// StoreRow appends the cells of `symbol`; large texts are taken from it.
    void StoreRow(SearchPlugin::CRow& symbol);

    // ---- Delivering.
    /// AtEnd tells whether every row has been delivered.
    bool AtEnd() const { return m_rows.AtEnd(m_current); }
    /// BeginRow forgets the cells of a row given up half-way, so that the delivered cells may change.
    void BeginRow() { m_cells.Drop(); }
    /// Delivered gives the delivered cells, for the provider to fill after BeginRow; Cells the row
    /// being assembled, which its texts' owners ask to be renewed.
    DeliveredCells& Delivered() { return m_delivered; }
    const RowCells& Cells() const { return m_cells; }
    /// FillRow writes the next stored row and the delivered cells into `row`, replacing what `row`
    /// holds under the same columns, and gives whether a further row remains.
    /// REQUIRES: !AtEnd(); Delivered() is valid.
    bool FillRow(SearchPlugin::CRow& row);

private:
    /// DeliverStep writes the cells of step I of kSymbolSteps. Inline: FillRow is the steps
    /// written out one after the other.
    template <std::size_t I>
    __attribute__((always_inline)) inline void DeliverStep();
    void StoreCells();

    std::string m_dataSource;
    bool m_ownReaders;
    bool m_parsing = true;
    SymbolFileReader m_files;

    SymbolRows m_rows;
    SymbolRows::Position m_current;
    /// Columns of the stored rows, by number, and the number of each; the place of each in the
    /// column set's order, by number.
    std::vector<SearchPlugin::CColumnSet::const_iterator> m_rowColumns;
    std::unordered_map<const SearchPlugin::CColumn*, std::uint32_t> m_rowColumnNumbers;
    std::vector<std::uint32_t> m_rowColumnRanks;
    std::vector<SymbolRows::Cell> m_rowCells;

    NameMemo<ColumnRef> m_knownColumns;
    NameMemo<ColumnRef> m_knownProperties;

    /// A symbol's cells as views, in the order they were met; the columns of the cells stored last,
    /// in the order met, and which of them were stored in which order.
    std::vector<SymbolRows::Cell> m_pendingCells;
    std::vector<std::uint32_t> m_pendingColumns;
    std::vector<std::uint32_t> m_pendingOrder;
    /// What the pending cells view: the file read last, and the reference text made in place from
    /// the prefix that every reference of the search begins with (the tagged data source name and
    /// colon, without the closing delimiter).
    std::string m_readBuffer;
    std::string m_reference;
    std::string m_referencePrefix;
    ColumnRef m_symbolColumn{};
    bool m_symbolColumnValid = false;

    DeliveredCells m_delivered;
    const CellOwner<std::string> m_uninitialized{std::string("Uninitialized")};
    RowCells m_cells;
    RowTemplates m_templates;
};

}  // namespace FreeFormSearch
