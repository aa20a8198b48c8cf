#pragma once

// Private to the platform layer: not installed.

#include <string>
#include <vector>

namespace ffsplatform {

/// The tables of a central library kept on a PostgreSQL server: the library's own tables in the
/// connection's default schema, each parts database in a schema of its own (which the partition's
/// `lib_partitions.file` names), and the symbol names table of the search database in the default
/// schema under the name the host gives. The columns are those of the library files; text compares
/// and orders by bytes (COLLATE "C"), as in the files, so that scans in key order meet the rows in
/// the same order.
struct ServerColumn {
    enum class EType { Text, Integer };
    const char* name;
    EType type;
    bool notNull;
};

struct ServerTable {
    std::string name;
    std::vector<ServerColumn> columns;
    /// The primary key's columns, comma-separated; empty for none.
    std::string key;
    /// A column whose values are unique, besides the key; empty for none.
    std::string unique;
};

/// CentralLibraryTables gives the tables of the central library, in the order they are created.
const std::vector<ServerTable>& CentralLibraryTables();
/// PartsDatabaseTables gives the tables of one parts database.
const std::vector<ServerTable>& PartsDatabaseTables();
/// SymbolNamesTable gives the search database's table of symbol files, named `name`.
ServerTable SymbolNamesTable(const std::string& name);

/// QuoteIdentifier quotes `name` as an SQL identifier: in double quotes, each inner one doubled.
std::string QuoteIdentifier(const std::string& name);
/// QualifiedName gives `table` within `schema` (the default schema when empty), quoted.
std::string QualifiedName(const std::string& schema, const std::string& table);
/// CreateTableSql gives the statement that creates `table` within `schema`.
std::string CreateTableSql(const ServerTable& table, const std::string& schema);
/// ColumnList gives the table's columns, quoted and comma-separated, in their order.
std::string ColumnList(const ServerTable& table);

}  // namespace ffsplatform
