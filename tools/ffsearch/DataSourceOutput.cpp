/*
 * Writes lists and details of data sources as aligned tables, CSV or JSON. Both public functions
 * first put the texts of a copy through AsUtf8 and then choose by format, so the helpers that
 * build one data source's output get converted names. For JSON each data source becomes one
 * string, and WriteJsonObjects receives them all together with the format. The caller's data is
 * never changed.
 */
#include "tools/ffsearch/DataSourceOutput.h"

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {
namespace {

// Items are joined as they stand, so any quoting must be done before. No items give an empty
// string, and {"a", "b"} with ", " gives "a, b".
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : separator) + items[i];
    return text;
}

// ShowCsv writes these words without CsvField, so they must contain no comma or quote.
const char* KindName(int kind) {
    return kind == 2 ? "place information" : "property";
}

// The object is built without line breaks of its own, so that it can stand on one line. A property
// "Id" with the flags load and annotate becomes "Id": ["load", "annotate"], and one without flags
// "Id": [].
std::string ShowJson(const SDataSourceDetails& details) {
    std::string json = "{\"type\": " + JsonString(details.type) +
                       ", \"dataSource\": " + JsonString(details.name) +
                       ", \"symbolColumn\": " + JsonString(details.symbolColumn) +
                       ", \"rowsSearched\": " + std::to_string(details.scanned) + ", \"configuration\": {";
    for (std::size_t i = 0; i < details.configuration.size(); ++i) {
        std::vector<std::string> flags;
        for (const std::string& flag : details.configuration[i].second) flags.push_back(JsonString(flag));
        json += (i == 0 ? "" : ", ") + JsonString(details.configuration[i].first) + ": [" +
                Join(flags, ", ") + "]";
    }
    json += "}, \"columns\": {";
    for (std::size_t i = 0; i < details.columns.size(); ++i)
        json += (i == 0 ? "" : ", ") + JsonString(details.columns[i].first) + ": " +
                JsonString(KindName(details.columns[i].second));
    // The first brace closes "columns", the second the object.
    return json + "}}";
}

void ShowTable(const SDataSourceDetails& details, const STableLayout& layout, std::ostream& out) {
    out << Printable(details.type + ":" + details.name) << "\n";
    out << "  symbol column: " << Printable(details.symbolColumn) << "\n";
    out << "  configuration:\n";
    std::vector<std::vector<std::string>> lines = {{"PROPERTY", "FLAGS"}};
    // A dash stands for no flags, so that the cell is not blank.
    for (const auto& [property, flags] : details.configuration)
        lines.push_back({property, flags.empty() ? "-" : Join(flags, " ")});
    WriteAligned(lines, "    ", false, layout, out);
    out << "  columns (found by searching " << details.scanned << (details.scanned == 1 ? " row" : " rows")
        << "):\n";
    // The assignment drops the configuration rows; the two tables are aligned separately.
    lines = {{"NAME", "KIND"}};
    for (const auto& [column, kind] : details.columns) lines.push_back({column, KindName(kind)});
    WriteAligned(lines, "    ", false, layout, out);
}

// Every line has the five fields of the heading that WriteShow writes: type, data source, section,
// name and value. The symbol column has no value, so its line ends in a comma, as in
// Parts,Old,symbol column,Id, with the last field empty. A property without flags also has an
// empty value, not the dash of the table.
void ShowCsv(const SDataSourceDetails& details, bool toTerminal, std::ostream& out) {
    const auto field = [toTerminal](const std::string& text) { return CsvField(text, toTerminal); };
    const std::string prefix = field(details.type) + "," + field(details.name) + ",";
    out << prefix << "symbol column," << field(details.symbolColumn) << ",\n";
    for (const auto& [property, flags] : details.configuration)
        out << prefix << "property," << field(property) << "," << field(Join(flags, " ")) << "\n";
    for (const auto& [column, kind] : details.columns)
        out << prefix << "column," << field(column) << "," << KindName(kind) << "\n";
}

}  // namespace

void WriteList(const std::vector<std::pair<std::string, std::string>>& listed, EFormat format,
               const STableLayout& layout, std::ostream& out) {
    std::vector<std::pair<std::string, std::string>> dataSources;
    for (const auto& [type, name] : listed) dataSources.emplace_back(AsUtf8(type), AsUtf8(name));
    // There is no default case, so a format added to EFormat writes nothing here until it gets a
    // case of its own.
    switch (format) {
        case EFormat::Table: {
            std::vector<std::vector<std::string>> lines = {{"TYPE", "DATA SOURCE"}};
            for (const auto& [type, name] : dataSources) lines.push_back({type, name});
            WriteAligned(lines, "", false, layout, out);
            break;
        }
        case EFormat::Csv:
            // The layout's header setting decides on the heading, which is written even when there
            // are no data sources.
            if (layout.header) out << "Data Source Type,Data Source\n";
            for (const auto& [type, name] : dataSources)
                out << CsvField(type, layout.toTerminal) << "," << CsvField(name, layout.toTerminal) << "\n";
            break;
        case EFormat::Json:
        case EFormat::JsonLines: {
            std::vector<std::string> objects;
            for (const auto& [type, name] : dataSources)
                objects.push_back("{\"type\": " + JsonString(type) + ", \"dataSource\": " + JsonString(name) +
                                  "}");
            // Both JSON formats build the same objects; only the format passed on tells them
            // apart.
            WriteJsonObjects(objects, format, out);
            break;
        }
    }
}

void WriteShow(const std::vector<SDataSourceDetails>& shown, EFormat format, const STableLayout& layout,
               std::ostream& out) {
    std::vector<SDataSourceDetails> dataSources = shown;
    for (SDataSourceDetails& details : dataSources) {
        // The loop goes over pointers so that the assignment reaches the fields of the copy; a
        // list of the strings themselves would convert only temporaries.
        for (std::string* text : {&details.type, &details.name, &details.symbolColumn}) *text = AsUtf8(*text);
        for (auto& property : details.configuration) property.first = AsUtf8(property.first);
        for (auto& column : details.columns) column.first = AsUtf8(column.first);
    }
    switch (format) {
        case EFormat::Table:
            for (std::size_t i = 0; i < dataSources.size(); ++i) {
                // The blank line goes before each block but the first, so none trails the output.
                if (i != 0) out << "\n";
                ShowTable(dataSources[i], layout, out);
            }
            break;
        case EFormat::Csv:
            // The heading is written once here and not in ShowCsv, which runs once per data
            // source.
            if (layout.header) out << "Data Source Type,Data Source,Section,Name,Value\n";
            for (const SDataSourceDetails& details : dataSources) ShowCsv(details, layout.toTerminal, out);
            break;
        case EFormat::Json:
        case EFormat::JsonLines: {
            std::vector<std::string> objects;
            for (const SDataSourceDetails& details : dataSources) objects.push_back(ShowJson(details));
            WriteJsonObjects(objects, format, out);
            break;
        }
    }
}

}  // namespace ffsearch
