/*
 * Turns search results into aligned tables, CSV or JSON. MakeResultWriter picks a writer, which is
 * then driven in a fixed order: BeginBlock, the rows and EndBlock for each data source, and Finish
 * once at the end. When all columns are wanted, their names arrive only with EndBlock, and this
 * shapes the writers: the table keeps the block's rows in memory, CSV spools the rows of all
 * blocks to a temporary file until Finish, and JSON needs no waiting because each object names its
 * own columns. The escaping and alignment functions at the end serve the writers and can be called
 * on their own.
 */
#include "tools/ffsearch/OutputFormats.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tools/ffsearch/DisplayText.h"
#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {
namespace {

std::string Join(const SCell& cell, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < cell.values.size(); ++i) {
        if (i != 0) text += separator;
        text += cell.values[i];
    }
    return text;
}

// A null result means that the row has no such cell, which is different from a cell without
// values: JSON writes null for the first and an empty string or list for the second. The pointer
// leads into `row` and lasts no longer than it.
const SCell* FindCell(const SResultRow& row, const std::string& column) {
    const auto it = row.cells.find(column);
    return it == row.cells.end() ? nullptr : &it->second;
}

// FitToTerminal narrows the widest columns, one column at a time, until a line of `widths` plus
// `indent` columns fits `terminalWidth`; no column gets narrower than 4.
void FitToTerminal(std::vector<std::size_t>& widths, std::size_t indent, std::size_t terminalWidth) {
    // A terminal width of 0 means no limit. The test for empty widths also protects the next line,
    // where size() - 1 would wrap around.
    if (terminalWidth == 0 || widths.empty()) return;
    std::size_t total = indent + 2 * (widths.size() - 1);
    for (std::size_t width : widths) total += width;
    // For example, widths 10 and 6 without indent take 18 columns with the gap of 2. For a
    // terminal of 14 the first shrinks step by step to 6, and the narrower column is left alone.
    while (total > terminalWidth) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        // Once the widest column is down to 4 nothing more can be taken, so the line may stay
        // wider than the terminal.
        if (*widest <= 4) break;
        --*widest;
        --total;
    }
}

// CTimedFlush flushes the stream after the first row and then at most every kInterval, so that a
// reader of a pipe sees rows as they are found without a system call per row.
class CTimedFlush final {
public:
    explicit CTimedFlush(std::ostream& out) : m_out(out) {}
    // With rows at 0, 40 and 120 ms, the first and the third flush. Only a row triggers this, so
    // what is written within the interval waits in the stream's buffer for a later flush.
    void RowWritten() {
        const auto now = std::chrono::steady_clock::now();
        if (m_flushed && now - m_last < kInterval) return;
        m_out.flush();
        m_flushed = true;
        m_last = now;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{100};
    std::ostream& m_out;
    bool m_flushed = false;
    std::chrono::steady_clock::time_point m_last;
};

// Column widths depend on every row of a block, so nothing is printed before EndBlock. Memory
// therefore grows with the matches of one data source, not with those of the whole search.
class CTableWriter final : public IResultWriter {
public:
    CTableWriter(std::ostream& out, const STableLayout& layout) : m_out(out), m_layout(layout) {}

    void BeginBlock(const SBlockStart& block) override {
        m_block = block;
        m_shown = SearchPlugin::CNameSet(block.columns.begin(), block.columns.end());
        m_rows.clear();
        // The first line is the column names, as WriteAligned expects. With all columns it is only
        // a placeholder that EndBlock replaces.
        m_lines.assign(1, block.columns);
        ++m_dataSources;
    }
    bool NeedsColumn(const std::string& name) const override {
        return m_block.allColumns || m_shown.count(name) != 0;
    }
    void WriteRow(const SResultRow& row) override {
        if (m_block.allColumns) {
            m_rows.push_back(row);
            return;
        }
        // Where the columns are known, a row is kept as the text it shows, which is less.
        m_lines.push_back(Texts(row, m_block.columns));
    }
    // The totals are added before the early return, so a data source without matches prints
    // nothing but still counts in the summary of Finish.
    void EndBlock(const SBlockEnd& end) override {
        m_total += end.matched;
        m_scanned += end.scanned;
        if (end.matched == 0) return;
        if (m_written) m_out << "\n";
        m_written = true;
        m_out << Printable(m_block.type + ":" + m_block.name) << ": " << end.matched << " of " << end.scanned
              << " rows\n";
        // Only now are the columns of the block known, so the rows kept whole are turned into
        // texts here, in the order of end.columns.
        if (m_block.allColumns) {
            m_lines.assign(1, end.columns);
            for (const SResultRow& row : m_rows) m_lines.push_back(Texts(row, end.columns));
            m_rows.clear();
        }
        WriteAligned(m_lines, "", true, m_layout, m_out);
        m_lines.clear();
        m_out.flush();
    }
    // The singular is used for exactly 1, so an empty search reads "0 rows found in 2 data sources
    // (57 rows searched)".
    void Finish() override {
        if (m_written) m_out << "\n";
        m_out << m_total << (m_total == 1 ? " row" : " rows") << " found in " << m_dataSources
              << (m_dataSources == 1 ? " data source" : " data sources") << " (" << m_scanned
              << " rows searched)\n";
    }

private:
    // Gives one text per column, in the order of `columns`. A missing cell becomes an empty text
    // and is not skipped, otherwise the later cells of the row would slide under the wrong
    // heading.
    std::vector<std::string> Texts(const SResultRow& row, const std::vector<std::string>& columns) const {
        std::vector<std::string> texts;
        for (const std::string& column : columns) {
            const SCell* cell = FindCell(row, column);
            texts.push_back(cell ? CutToWidth(Printable(Join(*cell, ", ")), m_layout.maxWidth)
                                 : std::string());
        }
        return texts;
    }

    std::ostream& m_out;
    STableLayout m_layout;
    SBlockStart m_block;
    SearchPlugin::CNameSet m_shown;                 // the block's columns
    std::vector<SResultRow> m_rows;                 // of the current data source, with all columns
    std::vector<std::vector<std::string>> m_lines;  // its column names and the rows' texts
    std::size_t m_dataSources = 0, m_total = 0, m_scanned = 0;
    bool m_written = false;
};

// CRowSpool keeps rows, each the index of its data source and its cells (column index, text), in an
// unlinked temporary file until they can be written, so that memory does not grow with them.
class CRowSpool final {
public:
    using CCells = std::vector<std::pair<std::size_t, std::string_view>>;

    // The temporary file is made by the first Add, so a spool that gets no rows costs no file.
    // Copying is forbidden because the destructor closes the file, and two owners would close it
    // twice.
    CRowSpool() = default;
    CRowSpool(const CRowSpool&) = delete;
    CRowSpool& operator=(const CRowSpool&) = delete;
    ~CRowSpool() {
        if (m_file != nullptr) std::fclose(m_file);
    }

    // A record is its length, the source, the number of cells, and for each cell the column, the
    // text size and the text; all numbers take 8 bytes. Source 0 with the one cell (2, "10k") has
    // 4 numbers and 3 bytes after the length, so the length says 35 and the record takes 43 bytes.
    void Add(std::size_t source, const CCells& cells) {
        if (m_file == nullptr && (m_file = std::tmpfile()) == nullptr) Fail("cannot make a temporary file");
        m_record.assign(sizeof(std::uint64_t), '\0');  // the length of the rest, set below
        Put(source);
        Put(cells.size());
        for (const auto& [column, text] : cells) {
            Put(column);
            Put(text.size());
            m_record += text;
        }
        // The length counts what follows it, not its own 8 bytes, because ForEach reads it first
        // and then asks for exactly that many more.
        const std::uint64_t length = m_record.size() - sizeof length;
        std::memcpy(&m_record[0], &length, sizeof length);
        if (std::fwrite(m_record.data(), 1, m_record.size(), m_file) != m_record.size())
            Fail("cannot write to a temporary file");
    }

    // ForEach hands each row to `visit(source, cells)` in the order they were added; the texts
    // last until the next row.
    template <class Visit>
    void ForEach(Visit visit) {
        // No file means that no row was added, so there is nothing to visit.
        if (m_file == nullptr) return;
        // C requires a flush or a seek between writing and reading the same stream. The flush also
        // brings out write errors that buffering had hidden from Add.
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            Fail("cannot read a temporary file");
        CCells cells;
        // The loop ends when no further length can be read, be it at the end of the file or on an
        // error; the ferror check after it tells the two apart. The texts given to `visit` point
        // into m_record, so `visit` must not call Add, which overwrites that buffer.
        for (std::uint64_t length; std::fread(&length, sizeof length, 1, m_file) == 1;) {
            m_record.resize(length);
            if (std::fread(&m_record[0], 1, length, m_file) != length) Fail("cannot read a temporary file");
            std::size_t at = 0;
            const std::size_t source = Take(at);
            cells.resize(Take(at));
            for (auto& [column, text] : cells) {
                column = Take(at);
                const std::size_t size = Take(at);
                // The size is compared with what remains, not added to `at`, since a huge value
                // would overflow the sum and pass the test. Take leaves `at` within the record, so
                // the subtraction cannot wrap.
                if (size > m_record.size() - at) Fail("a temporary file was changed", false);
                text = std::string_view(m_record).substr(at, size);
                at += size;
            }
            visit(source, cells);
        }
        if (std::ferror(m_file)) Fail("cannot read a temporary file");
    }

private:
    // With `systemError` the reason is taken from errno, so it must be called right after the
    // failed call. A record that contradicts itself sets no errno, hence the false in those calls.
    [[noreturn]] static void Fail(const std::string& what, bool systemError = true) {
        throw std::runtime_error(what + " for the rows that wait for their columns" +
                                 (systemError ? std::string(": ") + std::strerror(errno) : std::string()));
    }
    // Numbers are stored in the machine's own byte order, which is enough for a file that the same
    // process reads back.
    void Put(std::uint64_t value) { m_record.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // Reads the number at `at` and moves `at` past it, so the calls must follow the order in which
    // Add put the values.
    std::size_t Take(std::size_t& at) const {
        std::uint64_t value;
        if (m_record.size() - at < sizeof value) Fail("a temporary file was changed", false);
        std::memcpy(&value, m_record.data() + at, sizeof value);
        at += sizeof value;
        return static_cast<std::size_t>(value);
    }

    std::FILE* m_file = nullptr;
    std::string m_record;
};

// The output has one header for all data sources. If the columns are given, lines go out as rows
// arrive; if all columns are wanted, the header is complete only after the last block, so rows
// wait in the spool until Finish.
class CCsvWriter final : public IResultWriter {
public:
    CCsvWriter(std::ostream& out, bool header, std::vector<std::string> columns)
        : m_out(out), m_header(header), m_columns(std::move(columns)), m_flush(out) {}

    void BeginBlock(const SBlockStart& block) override {
        m_block = block;
        m_holding = block.allColumns;
        if (m_holding) {
            // The position in this list is what the spool stores with each row, so entries must
            // neither move nor vanish before Finish.
            m_sources.emplace_back(block.type, block.name);
        } else {
            WriteHeader();
            // The set comes from the columns of the header, not from those of the block, because
            // every line has to match the single header.
            m_shown = SearchPlugin::CNameSet(m_columns.begin(), m_columns.end());
        }
    }
    bool NeedsColumn(const std::string& name) const override { return m_holding || m_shown.count(name) != 0; }
    void WriteRow(const SResultRow& row) override {
        if (m_holding) {
            // Held as the text of each cell; which columns a line shows is known at the end.
            m_joinedCells.resize(row.cells.size());
            m_heldCells.clear();
            for (const auto& [column, cell] : row.cells) {
                // A name seen before keeps its number and a new one gets the next free number. The
                // map ignores case: after "Value" (0) and "Part" (1), "VALUE" is 0 again.
                const auto known = m_heldColumns.emplace(column, m_heldColumns.size()).first;
                // Each cell has a buffer of its own because m_heldCells keeps views into them
                // until Add has copied the texts. The vector is sized before the loop, since
                // growing it here could move the strings and leave earlier views dangling.
                std::string& joined = m_joinedCells[m_heldCells.size()];
                m_heldCells.emplace_back(known->second, CellText(cell, joined));
            }
            m_spool.Add(m_sources.size() - 1, m_heldCells);
            return;
        }
        BeginLine(m_block.type, m_block.name);
        // Every header column gets its comma even if the row lacks the cell, so all lines have the
        // same number of fields.
        for (const std::string& column : m_columns) {
            m_line += ',';
            if (const SCell* cell = FindCell(row, column)) AppendCsvField(m_line, CellText(*cell, m_joined));
        }
        EndLine();
        m_flush.RowWritten();
    }
    void EndBlock(const SBlockEnd& end) override {
        if (!m_holding) return;
        // Columns keep the order in which they first appear: blocks with A, B and then B, C add up
        // to A, B, C.
        for (const std::string& column : end.columns)
            if (m_known.insert(column).second) m_columns.push_back(column);
    }
    // The header is written here if no block has done so, which also gives a search without any
    // block its header line. Without held rows the spool is empty and the rest writes nothing.
    void Finish() override {
        WriteHeader();
        // For each column of the header, the held column that fills it, if any.
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::vector<std::size_t> heldAt;
        for (const std::string& column : m_columns) {
            // A column can be in the header without any held row having a cell for it; it then
            // gets kNone and stays empty in every line.
            const auto found = m_heldColumns.find(column);
            heldAt.push_back(found == m_heldColumns.end() ? kNone : found->second);
        }
        // A cell that a row lacks is written as an empty field, as an empty cell is.
        std::vector<std::string_view> texts(m_heldColumns.size());
        m_spool.ForEach([&](std::size_t source, const CRowSpool::CCells& cells) {
            // Cells are put at their held number and read back through heldAt in header order. If
            // number 0 is "Value" and the header is Part, Value, the text at 0 lands in the second
            // of the two fields.
            for (const auto& [column, text] : cells) texts.at(column) = text;
            BeginLine(m_sources.at(source).first, m_sources.at(source).second);
            for (const std::size_t held : heldAt) {
                m_line += ',';
                if (held != kNone) AppendCsvField(m_line, texts[held]);
            }
            EndLine();
            // Only the entries this row has set are reset, which is cheaper than clearing all of
            // them. Without it a following row that lacks the cell would show a view into a record
            // that has been overwritten.
            for (const auto& cell : cells) texts[cell.first] = {};
        });
    }

private:
    // CellText gives a cell's text: its one value, or its values joined with "; " in `joined`.
    static std::string_view CellText(const SCell& cell, std::string& joined) {
        // The usual single value is returned as a view into the cell, without a copy. The result
        // is therefore good only while both the cell and `joined` stay unchanged.
        if (cell.values.size() == 1) return cell.values.front();
        joined.clear();
        for (std::size_t v = 0; v < cell.values.size(); ++v) {
            if (v != 0) joined += "; ";
            joined += cell.values[v];
        }
        return joined;
    }

    void WriteHeader() {
        if (m_headerWritten) return;
        // The flag is set even when no header is wanted, so later calls return at once in both
        // cases.
        m_headerWritten = true;
        if (!m_header) return;
        m_out << "Data Source Type,Data Source";
        for (const std::string& column : m_columns) m_out << "," << CsvField(column);
        m_out << "\n";
    }
    // A line is made in a buffer that is reused from row to row and written whole.
    void BeginLine(const std::string& type, const std::string& name) {
        m_line.clear();
        AppendCsvField(m_line, type);
        m_line += ',';
        AppendCsvField(m_line, name);
    }
    void EndLine() {
        m_line += '\n';
        m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    }

    std::ostream& m_out;
    bool m_header;
    std::vector<std::string> m_columns;
    SearchPlugin::CNameSet m_known;  // with all columns: the columns gathered so far
    SearchPlugin::CNameSet m_shown;  // else the columns of the header
    CTimedFlush m_flush;
    SBlockStart m_block;
    bool m_holding = false;
    bool m_headerWritten = false;
    std::string m_line, m_joined;
    // With all columns: the held rows, their data sources (type, name) and their columns' names.
    CRowSpool m_spool;
    std::vector<std::pair<std::string, std::string>> m_sources;
    std::map<std::string, std::size_t, SearchPlugin::SCaseInsensitiveComparer> m_heldColumns;
    std::vector<std::string> m_joinedCells;
    CRowSpool::CCells m_heldCells;
};

// Rows are written at once in every mode. The two forms differ only in what stands around the
// objects: an array with commas, or one object per line with nothing between.
class CJsonWriter final : public IResultWriter {
public:
    CJsonWriter(std::ostream& out, bool lines) : m_out(out), m_lines(lines), m_flush(out) {}

    void BeginBlock(const SBlockStart& block) override {
        m_block = block;
        m_shown = SearchPlugin::CNameSet(block.columns.begin(), block.columns.end());
    }
    bool NeedsColumn(const std::string& name) const override {
        return m_block.allColumns || m_shown.count(name) != 0;
    }
    // WriteRow writes one object, made in a buffer that is reused from row to row.
    void WriteRow(const SResultRow& row) override {
        m_line.clear();
        // The separator goes before an object, not after it, because a row cannot know whether
        // another one follows. This avoids a trailing comma, which JSON forbids.
        if (!m_lines) m_line += m_first ? "[\n  " : ",\n  ";
        m_first = false;
        m_line += "{\"type\": ";
        AppendJsonString(m_line, m_block.type);
        m_line += ", \"dataSource\": ";
        AppendJsonString(m_line, m_block.name);
        m_line += ", \"cells\": {";
        bool firstCell = true;
        // A missing cell becomes null and a list cell always an array, even with one value or
        // none. Any other cell gives its first value, or an empty string if it has none.
        const auto writeCell = [&](const std::string& column, const SCell* cell) {
            if (!firstCell) m_line += ", ";
            firstCell = false;
            AppendJsonString(m_line, column);
            m_line += ": ";
            if (cell == nullptr) {
                m_line += "null";
            } else if (cell->isList) {
                m_line += '[';
                for (std::size_t v = 0; v < cell->values.size(); ++v) {
                    if (v != 0) m_line += ", ";
                    AppendJsonString(m_line, cell->values[v]);
                }
                m_line += ']';
            } else {
                AppendJsonString(m_line, cell->values.empty() ? std::string_view() : cell->values.front());
            }
        };
        // With all columns an object holds just the cells that the row has. With chosen columns
        // each of them appears in the given order, as null where the row lacks it.
        if (m_block.allColumns) {
            for (const auto& [column, cell] : row.cells) writeCell(column, &cell);
        } else {
            for (const std::string& column : m_block.columns) writeCell(column, FindCell(row, column));
        }
        m_line += "}, \"placeInfo\": ";
        // A row without place info gets null, while place info without entries gives an empty
        // object, so a reader can tell them apart.
        if (!row.hasPlaceInfo) {
            m_line += "null";
        } else {
            m_line += '{';
            bool firstEntry = true;
            for (const auto& [keyword, value] : row.placeInfo.Entries()) {
                if (!firstEntry) m_line += ", ";
                firstEntry = false;
                AppendJsonString(m_line, keyword);
                m_line += ": ";
                AppendJsonString(m_line, value);
            }
            m_line += '}';
        }
        m_line += m_lines ? "}\n" : "}";
        m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
        m_flush.RowWritten();
    }
    void EndBlock(const SBlockEnd&) override {}
    void Finish() override {
        // The opening bracket comes with the first row, so without rows the whole empty array has
        // to be written here.
        if (!m_lines) m_out << (m_first ? "[]\n" : "\n]\n");
    }
    bool NeedsPlaceInfo() const override { return true; }

private:
    std::ostream& m_out;
    bool m_lines;
    CTimedFlush m_flush;
    SBlockStart m_block;
    SearchPlugin::CNameSet m_shown;  // the block's columns
    bool m_first = true;
    std::string m_line;
};

}  // namespace

// Works in two passes: the first cuts the cells and measures the columns, the second pads and
// prints. The first element of `lines` is taken as the column names.
void WriteAligned(const std::vector<std::vector<std::string>>& lines, const std::string& indent, bool rule,
                  const STableLayout& layout, std::ostream& out) {
    std::vector<std::vector<std::string>> texts;
    std::vector<std::size_t> widths;
    // Without a header the names are skipped before measuring, so a long name does not widen its
    // column. Lines may differ in length; `widths` grows to the longest.
    for (std::size_t l = layout.header ? 0 : 1; l < lines.size(); ++l) {
        texts.emplace_back();
        for (std::size_t c = 0; c < lines[l].size(); ++c) {
            texts.back().push_back(CutToWidth(Printable(lines[l][c]), layout.maxWidth));
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], DisplayWidth(texts.back().back()));
        }
    }
    FitToTerminal(widths, DisplayWidth(indent), layout.terminalWidth);
    // The rule is made after the widths were fitted to the terminal, so it matches the printed
    // columns. It goes in behind the first line, which has to exist.
    if (rule && layout.header && !texts.empty()) {
        std::vector<std::string> rules;
        for (std::size_t width : widths) rules.emplace_back(width, '-');
        texts.insert(texts.begin() + 1, rules);
    }
    for (std::vector<std::string>& cells : texts) {
        std::string line = indent;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The cell is cut again because FitToTerminal may have narrowed its column. The
            // padding relies on this: a cell wider than its column would make the unsigned
            // subtraction wrap. In a column of 6, "10k" is followed by 3 + 2 = 5 spaces.
            const std::string cell = CutToWidth(cells[c], widths[c]);
            line += cell;
            if (c + 1 < cells.size()) line += std::string(widths[c] - DisplayWidth(cell) + 2, ' ');
        }
        // Empty cells at the end leave padding behind, which is removed here. For a line of spaces
        // only, the search gives npos, and npos + 1 is 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
}

// The writers keep a reference to `out`, so the stream has to outlive them. `csvColumns` matters
// for CSV only, and of the layout CSV uses just the header flag.
std::unique_ptr<IResultWriter> MakeResultWriter(EFormat format, std::ostream& out, const STableLayout& layout,
                                                const std::vector<std::string>& csvColumns) {
    switch (format) {
        case EFormat::Csv:
            return std::make_unique<CCsvWriter>(out, layout.header, csvColumns);
        case EFormat::Json:
            return std::make_unique<CJsonWriter>(out, false);
        case EFormat::JsonLines:
            return std::make_unique<CJsonWriter>(out, true);
        case EFormat::Table:
            break;
    }
    return std::make_unique<CTableWriter>(out, layout);
}

// Quotes are added only for a comma, a quote, a line break or a space at either end, and inner
// quotes are doubled: 5" pipe becomes "5"" pipe". Empty text stays unquoted, and testing for it
// first keeps front() and back() from being called on nothing.
void AppendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos &&
        (text.empty() || (text.front() != ' ' && text.back() != ' '))) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvField(const std::string& text) {
    std::string field;
    AppendCsvField(field, text);
    return field;
}

// The objects must already be JSON text, as they are written unescaped. Any format other than
// JsonLines gives an array; an empty list gives "[]" there and no output at all as JsonLines.
void WriteJsonObjects(const std::vector<std::string>& objects, EFormat format, std::ostream& out) {
    if (format == EFormat::JsonLines) {
        for (const std::string& object : objects) out << object << "\n";
        return;
    }
    out << (objects.empty() ? "[]" : "[\n  " + objects.front());
    for (std::size_t i = 1; i < objects.size(); ++i) out << ",\n  " << objects[i];
    out << (objects.empty() ? "\n" : "\n]\n");
}

// The result includes the surrounding quotes. Valid UTF-8 beyond the escaped characters is copied
// unchanged.
void AppendJsonString(std::string& json, std::string_view text) {
    json += '"';
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(text, at);
        // A length of 0 marks a byte that starts no valid sequence. It is replaced and only that
        // one byte is skipped, so reading resumes at the very next byte and valid text after it is
        // kept.
        if (length == 0) {
            json += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c == '\t') {
            json += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // C1 controls are escaped too, so that JSON shown on a terminal cannot steer it.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
            json += escaped;
        } else {
            json.append(text.substr(at, length));
        }
        at += length;
    }
    json += '"';
}

std::string JsonString(const std::string& text) {
    std::string json;
    AppendJsonString(json, text);
    return json;
}

}  // namespace ffsearch
