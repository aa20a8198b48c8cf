#include "platform/pg/ServerSchema.h"

namespace ffsplatform {
namespace {

constexpr auto kText = ServerColumn::EType::Text;
constexpr auto kInteger = ServerColumn::EType::Integer;

// A list of a part: part number, position, then its values.
ServerTable List(const char* name, std::vector<ServerColumn> values) {
    ServerTable table{name, {{"part_number", kText, true}, {"position", kInteger, true}}, "part_number, position", ""};
    table.columns.insert(table.columns.end(), values.begin(), values.end());
    return table;
}

}  // namespace

const std::vector<ServerTable>& CentralLibraryTables() {
    // Table, its columns (name, type, NOT NULL), primary key, unique column.
    static const std::vector<ServerTable> tables = {
        {"lib_format", {{"kind", kText, true}, {"version", kInteger, true}}, "", ""},
        {"lib_schemes", {{"id", kInteger, true}, {"name", kText, true}, {"is_default", kInteger, true}}, "id", ""},
        {"lib_partitions",
         {{"id", kInteger, true},
          {"name", kText, true},
          {"type", kInteger, true},
          {"listed_name", kText, true},
          {"file", kText, false}},
         "id",
         ""},
        {"lib_scheme_partitions",
         {{"scheme_id", kInteger, true}, {"position", kInteger, true}, {"partition_id", kInteger, true}},
         "scheme_id, position",
         ""},
        {"lib_parts",
         {{"part_number", kText, true},
          {"label", kText, false},
          {"name", kText, false},
          {"type", kText, false},
          {"description", kText, false},
          {"timestamp", kInteger, false}},
         "part_number",
         ""},
        List("lib_part_cells", {{"cell", kText, true}}),
        List("lib_part_symbols", {{"symbol", kText, true}}),
        List("lib_part_models", {{"model", kText, true}}),
        List("lib_part_reuse_blocks", {{"block", kText, true}}),
        {"property_rules",
         {{"name", kText, true},
          {"storage_type", kInteger, true},
          {"ignore_notation", kInteger, true},
          {"transferred_from_pdb", kInteger, true}},
         "",
         ""},
    };
    return tables;
}

const std::vector<ServerTable>& PartsDatabaseTables() {
    static const std::vector<ServerTable> tables = {
        {"pdb_format", {{"kind", kText, true}, {"version", kInteger, true}}, "", ""},
        {"pdb_parts",
         {{"id", kInteger, true},
          {"part_number", kText, true},
          {"default_symbol", kText, false},
          {"top_cell", kText, false},
          {"bottom_cell", kText, false},
          {"ref_des_prefix", kText, false},
          {"height", kInteger, false},
          {"underside_space", kInteger, false},
          {"has_alternate_cells", kInteger, true},
          {"has_gates", kInteger, true},
          {"has_symbol_gates", kInteger, true},
          {"has_pins", kInteger, true},
          {"has_properties", kInteger, true}},
         "id",
         "part_number"},
        List("pdb_alternate_cells", {{"cell", kText, true}}),
        List("pdb_gates", {{"gate", kText, true}}),
        List("pdb_symbol_gates", {{"symbol", kText, true}, {"gate", kText, true}}),
        List("pdb_pins", {{"pin_number", kText, true}, {"pin_type", kText, true}}),
        List("pdb_properties", {{"name", kText, true}, {"value", kText, true}, {"flags", kInteger, true}}),
    };
    return tables;
}

ServerTable SymbolNamesTable(const std::string& name) {
    // Lower case, as the names that the cache builder writes without quotes mean on a server.
    return {name, {{"partition", kText, false}, {"symbol", kText, false}, {"extension", kText, false}}, "", ""};
}

std::string QuoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

std::string QualifiedName(const std::string& schema, const std::string& table) {
    return schema.empty() ? QuoteIdentifier(table) : QuoteIdentifier(schema) + "." + QuoteIdentifier(table);
}

std::string ColumnList(const ServerTable& table) {
    std::string list;
    for (const ServerColumn& column : table.columns) list += (list.empty() ? "" : ", ") + QuoteIdentifier(column.name);
    return list;
}

std::string CreateTableSql(const ServerTable& table, const std::string& schema) {
    std::string sql = "CREATE TABLE " + QualifiedName(schema, table.name) + " (";
    bool first = true;
    for (const ServerColumn& column : table.columns) {
        sql += (first ? "" : ", ") + QuoteIdentifier(column.name) +
               (column.type == ServerColumn::EType::Text ? " text COLLATE \"C\"" : " bigint") +
               (column.notNull ? " NOT NULL" : "");
        first = false;
    }
    if (!table.key.empty()) sql += ", PRIMARY KEY (" + table.key + ")";
    if (!table.unique.empty()) sql += ", UNIQUE (" + table.unique + ")";
    return sql + ")";
}

}  // namespace ffsplatform
