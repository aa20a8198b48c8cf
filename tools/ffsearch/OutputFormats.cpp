#include "tools/ffsearch/OutputFormats.h"

#include <algorithm>
#include <cstdio>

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

const SCell* FindCell(const SResultRow& row, const std::string& column) {
    const auto it = row.cells.find(column);
    return it == row.cells.end() ? nullptr : &it->second;
}

std::string TableText(const SResultRow& row, const std::string& column) {
    const SCell* cell = FindCell(row, column);
    if (cell == nullptr) return {};
    return CutToWidth(Printable(Join(*cell, ", ")), kTableCellWidth);
}

// WriteLine writes one table line: cells padded to their column's width and two blanks apart, with
// no blanks at the end of the line.
void WriteLine(std::ostream& out, const std::vector<std::string>& cells,
               const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        line += cells[c];
        if (c + 1 < cells.size()) line += std::string(widths[c] - CodePoints(cells[c]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos &&
        (text.empty() || (text.front() != ' ' && text.back() != ' ')))
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void WriteTable(const std::vector<SResultBlock>& blocks, std::ostream& out) {
    std::size_t rows = 0, scanned = 0;
    bool first = true;
    for (const SResultBlock& block : blocks) {
        rows += block.rows.size();
        scanned += block.scanned;
        if (block.rows.empty()) continue;
        if (!first) out << "\n";
        first = false;
        out << Printable(block.type + ":" + block.name) << ": " << block.rows.size() << " of "
            << block.scanned << " rows\n";

        std::vector<std::string> header;
        std::vector<std::vector<std::string>> texts;
        std::vector<std::size_t> widths;
        for (const std::string& column : block.columns) {
            header.push_back(Printable(column));
            widths.push_back(CodePoints(header.back()));
        }
        for (const SResultRow& row : block.rows) {
            texts.emplace_back();
            for (std::size_t c = 0; c < block.columns.size(); ++c) {
                texts.back().push_back(TableText(row, block.columns[c]));
                widths[c] = std::max(widths[c], CodePoints(texts.back().back()));
            }
        }
        WriteLine(out, header, widths);
        std::vector<std::string> rules;
        for (std::size_t width : widths) rules.emplace_back(width, '-');
        WriteLine(out, rules, widths);
        for (const auto& line : texts) WriteLine(out, line, widths);
    }
    if (!first) out << "\n";
    out << rows << (rows == 1 ? " row" : " rows") << " found in " << blocks.size()
        << (blocks.size() == 1 ? " data source" : " data sources") << " (" << scanned << " rows searched)\n";
}

void WriteCsv(const std::vector<SResultBlock>& blocks, std::ostream& out) {
    std::vector<std::string> columns;
    SearchPlugin::CNameSet seen;
    for (const SResultBlock& block : blocks)
        for (const std::string& column : block.columns)
            if (seen.insert(column).second) columns.push_back(column);

    out << "Data Source Type,Data Source";
    for (const std::string& column : columns) out << "," << CsvField(column);
    out << "\n";
    for (const SResultBlock& block : blocks) {
        for (const SResultRow& row : block.rows) {
            out << CsvField(block.type) << "," << CsvField(block.name);
            for (const std::string& column : columns) {
                const SCell* cell = FindCell(row, column);
                out << "," << (cell ? CsvField(Join(*cell, "; ")) : std::string());
            }
            out << "\n";
        }
    }
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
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
        } else {
            json.append(text, at, length);
        }
        at += length;
    }
    return json + "\"";
}

void WriteJson(const std::vector<SResultBlock>& blocks, std::ostream& out) {
    out << "[";
    bool first = true;
    for (const SResultBlock& block : blocks) {
        for (const SResultRow& row : block.rows) {
            out << (first ? "\n  " : ",\n  ");
            first = false;
            out << "{\"type\": " << JsonString(block.type) << ", \"dataSource\": " << JsonString(block.name)
                << ", \"cells\": {";
            for (std::size_t c = 0; c < block.columns.size(); ++c) {
                if (c != 0) out << ", ";
                out << JsonString(block.columns[c]) << ": ";
                const SCell* cell = FindCell(row, block.columns[c]);
                if (cell == nullptr) {
                    out << "null";
                } else if (cell->isList) {
                    out << "[";
                    for (std::size_t v = 0; v < cell->values.size(); ++v)
                        out << (v != 0 ? ", " : "") << JsonString(cell->values[v]);
                    out << "]";
                } else {
                    out << JsonString(cell->values.empty() ? std::string() : cell->values.front());
                }
            }
            out << "}, \"placeInfo\": ";
            if (!row.hasPlaceInfo) {
                out << "null";
            } else {
                out << "{";
                bool firstEntry = true;
                for (const auto& [keyword, value] : row.placeInfo.Entries()) {
                    out << (firstEntry ? "" : ", ") << JsonString(keyword) << ": " << JsonString(value);
                    firstEntry = false;
                }
                out << "}";
            }
            out << "}";
        }
    }
    out << (first ? "]\n" : "\n]\n");
}

}  // namespace ffsearch
