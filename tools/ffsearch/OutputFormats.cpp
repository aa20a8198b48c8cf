#include "tools/ffsearch/OutputFormats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/RowSpool.h"
#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {
namespace {

// HasColumn tells whether `columns` holds `name`, letter case ignored.
bool HasColumn(const std::vector<std::string>& columns, const std::string& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& column) { return SearchPlugin::EqualsNoCase(column, name); });
}

// CellText gives a cell's text: its one value as it is, else its values joined with `separator` in
// `joined`.
std::string_view CellText(const SCell& cell, const char* separator, std::string& joined) {
    if (cell.values.size() == 1) return cell.values.front();
    joined.clear();
    for (std::size_t v = 0; v < cell.values.size(); ++v) {
        if (v != 0) joined += separator;
        joined += cell.values[v];
    }
    return joined;
}

// A null result means that the row has no such cell, which is different from a cell without
// values: JSON writes null for the first and an empty string or list for the second. The pointer
// leads into `row` and lasts no longer than it.
const SCell* FindCell(const SResultRow& row, const std::string& column) {
    const auto it = row.cells.find(column);
    return it == row.cells.end() ? nullptr : &it->second;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// CTimedFlush flushes the stream after the first row and then at most every kInterval, so that a
// reader of a pipe sees rows as they are found without a system call per row; a failed write ends
// the run at the row that found it.
class CTimedFlush final {
public:
    explicit CTimedFlush(std::ostream& out) : m_out(out) {}
    void RowWritten() {
        CheckWritten(m_out);
        const auto now = std::chrono::steady_clock::now();
        if (m_flushed && now - m_last < kInterval) return;
        m_out.flush();
        CheckWritten(m_out);
        m_flushed = true;
        m_last = now;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{100};
    std::ostream& m_out;
    bool m_flushed = false;
    std::chrono::steady_clock::time_point m_last;
};

// CAlignedTable writes lines of cells aligned in columns: Measure widens the columns to each line
// that they must show, Fit narrows them to the terminal, then Write writes lines, each cell cut to
// its column's width and padded, two blanks between columns and none at a line's end. Cells are
// given as Shown makes them.
class CAlignedTable final {
public:
    CAlignedTable(const STableLayout& layout, std::string indent)
        : m_layout(layout), m_indent(std::move(indent)) {}

    // Shown gives a text as a table shows it: Printable, cut to the layout's width.
    std::string Shown(std::string_view text) const {
        return CutToWidth(Printable(std::string(text)), m_layout.maxWidth);
    }
    void Measure(std::size_t column, const std::string& shown) {
        if (m_widths.size() <= column) m_widths.resize(column + 1, 0);
        m_widths[column] = std::max(m_widths[column], DisplayWidth(shown));
    }
    void Measure(const std::vector<std::string>& shown) {
        for (std::size_t c = 0; c < shown.size(); ++c) Measure(c, shown[c]);
    }

    // Fit narrows the widest columns, one column at a time, until a line fits the terminal; no
    // column gets narrower than 4.
    void Fit() {
        if (m_layout.terminalWidth == 0 || m_widths.empty()) return;
        std::size_t total = DisplayWidth(m_indent) + 2 * (m_widths.size() - 1);
        for (std::size_t width : m_widths) total += width;
        while (total > m_layout.terminalWidth) {
            const auto widest = std::max_element(m_widths.begin(), m_widths.end());
            if (*widest <= 4) break;
            --*widest;
            --total;
        }
    }

    void WriteRule(std::ostream& out) {
        std::vector<std::string> rules;
        for (std::size_t width : m_widths) rules.emplace_back(width, '-');
        Write(rules, out);
    }
    void Write(const std::vector<std::string>& shown, std::ostream& out) {
        m_line = m_indent;
        for (std::size_t c = 0; c < shown.size(); ++c) {
            const std::size_t width = c < m_widths.size() ? m_widths[c] : 0;
            std::size_t used = 0;
            if (!shown[c].empty()) {
                const std::string cell = CutToWidth(shown[c], width);
                m_line += cell;
                used = DisplayWidth(cell);
            }
            if (c + 1 < shown.size()) m_line.append(width - std::min(width, used) + 2, ' ');
        }
        m_line.erase(m_line.find_last_not_of(' ') + 1);
        m_line += '\n';
        out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    }

private:
    STableLayout m_layout;
    std::string m_indent;
    std::vector<std::size_t> m_widths;
    std::string m_line;
};

// CHeldRows keeps rows whose columns are known only later: each cell as its text (list values
// joined with the separator) under the index of its column's name, in a CRowSpool.
class CHeldRows final {
public:
    explicit CHeldRows(const char* separator) : m_separator(separator) {}

    void Add(std::size_t source, const SResultRow& row) {
        m_joined.resize(row.cells.size());
        m_cells.clear();
        for (const auto& [column, cell] : row.cells) {
            const auto known = m_columns.emplace(column, m_columns.size()).first;
            m_cells.emplace_back(known->second, CellText(cell, m_separator, m_joined[m_cells.size()]));
        }
        m_spool.Add(source, m_cells);
    }

    // IndexesOf gives, for each of `columns`, the index under which its cells are held, or kNone.
    std::vector<std::size_t> IndexesOf(const std::vector<std::string>& columns) const {
        std::vector<std::size_t> indexes;
        for (const std::string& column : columns) {
            const auto found = m_columns.find(column);
            indexes.push_back(found == m_columns.end() ? kNone : found->second);
        }
        return indexes;
    }
    std::size_t ColumnCount() const { return m_columns.size(); }

    template <class Visit>
    void ForEach(Visit visit) {
        m_spool.ForEach(visit);
    }

private:
    const char* m_separator;
    CRowSpool m_spool;
    std::map<std::string, std::size_t, SearchPlugin::SCaseInsensitiveComparer> m_columns;
    std::vector<std::string> m_joined;
    CRowSpool::CCells m_cells;
};

class CTableWriter final : public IResultWriter {
public:
    CTableWriter(std::ostream& out, const STableLayout& layout)
        : m_out(out), m_layout(layout), m_shape(layout, ""), m_flush(out) {}

    void BeginBlock(const SBlockStart& block) override {
        m_block = block;
        m_shown = SearchPlugin::CNameSet(block.columns.begin(), block.columns.end());
        m_sample.clear();
        m_table.reset();
        m_held.reset();
        if (block.allColumns) m_held = std::make_unique<CHeldRows>(", ");
        ++m_dataSources;
    }
    bool NeedsColumn(const std::string& name) const override {
        return m_block.allColumns || m_shown.count(name) != 0;
    }
    bool NeedsColumnIn(const SBlockStart& block, const std::string& name) const override {
        return block.allColumns || HasColumn(block.columns, name);
    }
    void WriteRow(const SResultRow& row) override {
        if (m_held) {
            m_held->Add(0, row);
            return;
        }
        // A row is kept, or written, as the text it shows.
        std::vector<std::string> texts;
        for (const std::string& column : m_block.columns) {
            const SCell* cell = FindCell(row, column);
            texts.push_back(cell ? m_shape.Shown(CellText(*cell, ", ", m_joined)) : std::string());
        }
        // A row beyond the sample: the table is sized and written from here on as rows come.
        if (!m_table && m_sample.size() == kTableSampleRows)
            StartTable(Printable(m_block.type + ":" + m_block.name));
        if (m_table) {
            m_table->Write(texts, m_out);
            m_flush.RowWritten();
            return;
        }
        m_sample.push_back(std::move(texts));
    }
    void EndBlock(const SBlockEnd& end) override {
        m_total += end.matched;
        m_scanned += end.scanned;
        const std::string title = Printable(m_block.type + ":" + m_block.name) + ": " +
                                  std::to_string(end.matched) + " of " + std::to_string(end.scanned) +
                                  " rows";
        if (m_held) {
            if (end.matched != 0) WriteHeld(title, end.columns);
        } else if (m_table) {
            m_out << title << "\n";
        } else if (end.matched != 0) {
            StartTable(title);
        }
        m_table.reset();
        m_held.reset();
        m_out.flush();
        CheckWritten(m_out);
    }
    void Finish() override {
        if (m_written) m_out << "\n";
        m_out << m_total << (m_total == 1 ? " row" : " rows") << " found in " << m_dataSources
              << (m_dataSources == 1 ? " data source" : " data sources") << " (" << m_scanned
              << " rows searched)\n";
    }

private:
    // StartTable writes the title, sizes the columns from the sample, writes the column names and
    // the sample; later rows of the data source follow as they come.
    void StartTable(const std::string& title) {
        if (m_written) m_out << "\n";
        m_written = true;
        m_out << title << "\n";
        m_table = std::make_unique<CAlignedTable>(m_layout, "");
        std::vector<std::string> names;
        for (const std::string& column : m_block.columns) names.push_back(m_table->Shown(column));
        if (m_layout.header) m_table->Measure(names);
        for (const auto& texts : m_sample) m_table->Measure(texts);
        m_table->Fit();
        if (m_layout.header) {
            m_table->Write(names, m_out);
            m_table->WriteRule(m_out);
        }
        for (const auto& texts : m_sample) m_table->Write(texts, m_out);
        m_sample.clear();
        m_flush.RowWritten();
    }

    // WriteHeld writes the held rows of a data source in `columns`, sized from all of them: the file
    // is read twice, once to measure and once to write.
    void WriteHeld(const std::string& title, const std::vector<std::string>& columns) {
        if (m_written) m_out << "\n";
        m_written = true;
        m_out << title << "\n";
        CAlignedTable table(m_layout, "");
        std::vector<std::size_t> columnOf(m_held->ColumnCount(), kNone);
        const std::vector<std::size_t> held = m_held->IndexesOf(columns);
        for (std::size_t c = 0; c < held.size(); ++c)
            if (held[c] != kNone) columnOf[held[c]] = c;
        std::vector<std::string> texts(columns.size());
        if (m_layout.header) {
            for (std::size_t c = 0; c < columns.size(); ++c) texts[c] = table.Shown(columns[c]);
            table.Measure(texts);
        }
        m_held->ForEach([&](std::size_t, const CRowSpool::CCells& cells) {
            for (const auto& [column, text] : cells)
                if (columnOf[column] != kNone) table.Measure(columnOf[column], table.Shown(text));
        });
        table.Fit();
        if (m_layout.header) {
            table.Write(texts, m_out);
            table.WriteRule(m_out);
        }
        for (std::string& text : texts) text.clear();
        m_held->ForEach([&](std::size_t, const CRowSpool::CCells& cells) {
            for (const auto& [column, text] : cells)
                if (columnOf[column] != kNone) texts[columnOf[column]] = table.Shown(text);
            table.Write(texts, m_out);
            for (const auto& cell : cells)
                if (columnOf[cell.first] != kNone) texts[columnOf[cell.first]].clear();
            m_flush.RowWritten();
        });
    }

    std::ostream& m_out;
    STableLayout m_layout;
    const CAlignedTable m_shape;  // gives the texts of cells
    CTimedFlush m_flush;
    SBlockStart m_block;
    SearchPlugin::CNameSet m_shown;                  // the block's columns
    std::vector<std::vector<std::string>> m_sample;  // the texts of the block's first rows
    std::unique_ptr<CAlignedTable> m_table;          // once the block's columns are sized
    std::unique_ptr<CHeldRows> m_held;               // with all columns, the block's rows
    std::string m_joined;
    std::size_t m_dataSources = 0, m_total = 0, m_scanned = 0;
    bool m_written = false;
};

class CCsvWriter final : public IResultWriter {
public:
    CCsvWriter(std::ostream& out, const STableLayout& layout, std::vector<std::string> columns)
        : m_out(out),
          m_header(layout.header),
          m_toTerminal(layout.toTerminal),
          m_columns(std::move(columns)),
          m_flush(out),
          m_held("; ") {}

    void BeginBlock(const SBlockStart& block) override {
        m_block = block;
        m_holding = block.allColumns;
        if (m_holding) {
            m_sources.emplace_back(block.type, block.name);
        } else {
            WriteHeader();
            m_shown = SearchPlugin::CNameSet(m_columns.begin(), m_columns.end());
        }
    }
    bool NeedsColumn(const std::string& name) const override { return m_holding || m_shown.count(name) != 0; }
    bool NeedsColumnIn(const SBlockStart& block, const std::string& name) const override {
        return block.allColumns || HasColumn(m_columns, name);
    }
    void WriteRow(const SResultRow& row) override {
        if (m_holding) {
            // Which columns a line shows is known at the end.
            m_held.Add(m_sources.size() - 1, row);
            return;
        }
        BeginLine(m_block.type, m_block.name);
        for (const std::string& column : m_columns) {
            m_line += ',';
            if (const SCell* cell = FindCell(row, column)) AppendField(CellText(*cell, "; ", m_joined));
        }
        EndLine();
    }
    void EndBlock(const SBlockEnd& end) override {
        if (!m_holding) return;
        for (const std::string& column : end.columns)
            if (m_known.insert(column).second) m_columns.push_back(column);
    }
    void Finish() override {
        WriteHeader();
        // For each column of the header, the held column that fills it, if any.
        const std::vector<std::size_t> heldAt = m_held.IndexesOf(m_columns);
        // A cell that a row lacks is written as an empty field, as an empty cell is.
        std::vector<std::string_view> texts(m_held.ColumnCount());
        m_held.ForEach([&](std::size_t source, const CRowSpool::CCells& cells) {
            for (const auto& [column, text] : cells) texts.at(column) = text;
            BeginLine(m_sources.at(source).first, m_sources.at(source).second);
            for (const std::size_t held : heldAt) {
                m_line += ',';
                if (held != kNone) AppendField(texts[held]);
            }
            EndLine();
            for (const auto& cell : cells) texts[cell.first] = {};
        });
    }

private:
    void AppendField(std::string_view text) {
        if (m_toTerminal)
            AppendCsvField(m_line, TerminalText(text));
        else
            AppendCsvField(m_line, text);
    }
    void WriteHeader() {
        if (m_headerWritten) return;
        m_headerWritten = true;
        if (!m_header) return;
        m_line = "Data Source Type,Data Source";
        for (const std::string& column : m_columns) {
            m_line += ',';
            AppendField(column);
        }
        EndLine();
    }
    // A line is made in a buffer that is reused from row to row and written whole.
    void BeginLine(const std::string& type, const std::string& name) {
        m_line.clear();
        AppendField(type);
        m_line += ',';
        AppendField(name);
    }
    void EndLine() {
        m_line += '\n';
        m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
        m_flush.RowWritten();
    }

    std::ostream& m_out;
    bool m_header;
    bool m_toTerminal;
    std::vector<std::string> m_columns;
    SearchPlugin::CNameSet m_known;  // with all columns: the columns gathered so far
    SearchPlugin::CNameSet m_shown;  // else the columns of the header
    CTimedFlush m_flush;
    SBlockStart m_block;
    bool m_holding = false;
    bool m_headerWritten = false;
    std::string m_line, m_joined;
    // With all columns: the held rows and their data sources (type, name).
    CHeldRows m_held;
    std::vector<std::pair<std::string, std::string>> m_sources;
};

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
    bool NeedsColumnIn(const SBlockStart& block, const std::string& name) const override {
        return block.allColumns || HasColumn(block.columns, name);
    }
    // WriteRow writes one object, made in a buffer that is reused from row to row.
    void WriteRow(const SResultRow& row) override {
        m_line.clear();
        if (!m_lines) m_line += m_first ? "[\n  " : ",\n  ";
        m_first = false;
        m_line += "{\"type\": ";
        AppendJsonString(m_line, m_block.type);
        m_line += ", \"dataSource\": ";
        AppendJsonString(m_line, m_block.name);
        m_line += ", \"cells\": {";
        bool firstCell = true;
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
        if (m_block.allColumns) {
            for (const auto& [column, cell] : row.cells) writeCell(column, &cell);
        } else {
            for (const std::string& column : m_block.columns) writeCell(column, FindCell(row, column));
        }
        m_line += "}, \"placeInfo\": ";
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

void CheckWritten(const std::ostream& out) {
    if (out.fail()) throw std::runtime_error("cannot write to standard output");
}

void WriteAligned(const std::vector<std::vector<std::string>>& lines, const std::string& indent, bool rule,
                  const STableLayout& layout, std::ostream& out) {
    CAlignedTable table(layout, indent);
    std::vector<std::vector<std::string>> texts;
    for (std::size_t l = layout.header ? 0 : 1; l < lines.size(); ++l) {
        texts.emplace_back();
        for (const std::string& cell : lines[l]) texts.back().push_back(table.Shown(cell));
        table.Measure(texts.back());
    }
    table.Fit();
    for (std::size_t l = 0; l < texts.size(); ++l) {
        table.Write(texts[l], out);
        if (l == 0 && rule && layout.header) table.WriteRule(out);
    }
}

std::unique_ptr<IResultWriter> MakeResultWriter(EFormat format, std::ostream& out, const STableLayout& layout,
                                                const std::vector<std::string>& csvColumns) {
    switch (format) {
        case EFormat::Csv:
            return std::make_unique<CCsvWriter>(out, layout, csvColumns);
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

std::string CsvField(const std::string& text, bool toTerminal) {
    std::string field;
    AppendCsvField(field, toTerminal ? TerminalText(text) : text);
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

void AppendJsonString(std::string& json, std::string_view text) {
    json += '"';
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(text, at);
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
        } else if ((c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) ||
                   BidiControlLength(text, at) != 0) {
            // C1 and bidirectional controls are escaped too, so that JSON shown on a terminal can
            // neither steer it nor reorder what it shows.
            const unsigned int code =
                length == 2 ? ((c & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu)
                            : ((c & 0x0Fu) << 12) | ((text[at + 1] & 0x3Fu) << 6) | (text[at + 2] & 0x3Fu);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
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
