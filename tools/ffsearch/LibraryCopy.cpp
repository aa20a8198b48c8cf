#include "tools/ffsearch/LibraryCopy.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/pg/ServerConnection.h"
#include "platform/pg/ServerSchema.h"
#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/FileSchemas.h"
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace ffsearch {
namespace {

using ffsplatform::ServerColumn;
using ffsplatform::ServerConnection;
using ffsplatform::ServerTable;
using Row = std::vector<std::optional<std::string>>;
// Rewrite may change a row of a table before it is written elsewhere.
using Rewrite = std::function<void(Row&)>;

constexpr std::int64_t kPartsKind = 7;
constexpr std::size_t kCopyChunk = 8 << 20;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// AppendCopyValue writes one value in COPY's text format.
void AppendCopyValue(const std::optional<std::string>& value, std::string& out) {
    if (!value) {
        out += "\\N";
        return;
    }
    for (const char c : *value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

std::string Folder(const std::string& path) {
    const std::string folder = boost::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// ---- Library files ----

Sqlite OpenFile(const std::string& path, std::string* error) {
    std::string reason;
    Sqlite db(ffsplatform::OpenReadOnlyDatabase(path, &reason));
    if (!db) *error = path + ": " + reason;
    return db;
}

// ReadFileRows reads the table's columns from a library file, row by row, checking that each value
// fits the server's column; `take` gets every row.
bool ReadFileRows(sqlite3* db, const std::string& path, const ServerTable& table,
                  const std::function<bool(Row&)>& take, std::string* error) {
    sqlite3_stmt* raw = nullptr;
    const std::string sql = "SELECT " + ffsplatform::ColumnList(table) + " FROM " +
                            ffsplatform::QuoteIdentifier(table.name);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        *error = path + ": table " + table.name + " cannot be read: " + ffsplatform::ReadErrorMessage(db, sqlite3_errcode(db));
        sqlite3_finalize(raw);
        return false;
    }
    const Statement statement(raw);
    Row row(table.columns.size());
    for (std::int64_t number = 1;; ++number) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) return true;
        if (step != SQLITE_ROW) {
            *error = path + ": table " + table.name + " cannot be read: " + ffsplatform::ReadErrorMessage(db, step);
            return false;
        }
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const int column = static_cast<int>(c);
            const int type = sqlite3_column_type(raw, column);
            const bool integer = table.columns[c].type == ServerColumn::EType::Integer;
            const auto fault = [&](const char* what) {
                *error = path + ": table " + table.name + ", row " + std::to_string(number) + ", column " +
                         table.columns[c].name + ": " + what + ", which a server cannot hold";
                return false;
            };
            if (type == SQLITE_NULL) {
                row[c].reset();
            } else if (integer) {
                if (type != SQLITE_INTEGER) return fault("the value is not an integer");
                row[c] = std::to_string(sqlite3_column_int64(raw, column));
            } else {
                const unsigned char* text = sqlite3_column_text(raw, column);
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, column));
                if (text == nullptr) return fault("the value cannot be read as text");
                const std::string_view value(reinterpret_cast<const char*>(text), size);
                if (!IsUtf8(value) || value.find('\0') != std::string_view::npos)
                    return fault("the text is not UTF-8 or holds a NUL byte");
                row[c] = std::string(reinterpret_cast<const char*>(text), size);
            }
        }
        if (!take(row)) return false;
    }
}

// FileWriter writes one new SQLite file beside its target and renames it over the target at Commit.
class FileWriter {
public:
    bool Create(const std::string& target, const char* schema, std::string* error) {
        m_target = target;
        std::string pattern = Folder(target) + "/." + boost::filesystem::path(target).filename().string() + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            *error = "cannot write beside " + target;
            return false;
        }
        ::close(fd);
        m_temporary = name.data();
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(m_temporary.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(raw);
        if (opened != SQLITE_OK || !Exec("PRAGMA journal_mode = OFF; BEGIN", error) || !Exec(schema, error))
            return Fail(error);
        return true;
    }
    ~FileWriter() {
        m_db.reset();
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    }
    sqlite3* Db() const { return m_db.get(); }
    bool Exec(const std::string& sql, std::string* error) {
        char* message = nullptr;
        if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        *error = m_target + ": " + (message != nullptr ? message : "cannot be written");
        sqlite3_free(message);
        return false;
    }
    // Finish ends the writing; Commit then puts the file in place.
    bool Finish(std::string* error) {
        if (!Exec("COMMIT", error)) return false;
        m_db.reset();
        return true;
    }
    bool Commit(std::string* error) {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            *error = "cannot replace " + m_target;
            return false;
        }
        m_temporary.clear();
        return true;
    }

private:
    bool Fail(std::string* error) {
        if (error->empty()) *error = "cannot write " + m_target;
        return false;
    }
    std::string m_target;
    std::string m_temporary;
    Sqlite m_db;
};

// InsertRows writes rows into a table of a file being made.
class RowInserter {
public:
    bool Prepare(sqlite3* db, const ServerTable& table, std::string* error) {
        std::string marks;
        for (std::size_t c = 0; c < table.columns.size(); ++c) marks += c == 0 ? "?" : ", ?";
        const std::string sql = "INSERT INTO " + ffsplatform::QuoteIdentifier(table.name) + " (" +
                                ffsplatform::ColumnList(table) + ") VALUES (" + marks + ")";
        sqlite3_stmt* raw = nullptr;
        const bool prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) == SQLITE_OK;
        m_statement.reset(raw);
        m_table = &table;
        if (!prepared) *error = std::string("cannot write table ") + table.name + ": " + sqlite3_errmsg(db);
        return prepared;
    }
    bool Insert(const Row& row, std::string* error) {
        sqlite3_stmt* s = m_statement.get();
        for (std::size_t c = 0; c < row.size(); ++c) {
            const int index = static_cast<int>(c) + 1;
            if (!row[c]) {
                sqlite3_bind_null(s, index);
            } else if (m_table->columns[c].type == ServerColumn::EType::Integer) {
                sqlite3_bind_int64(s, index, std::strtoll(row[c]->c_str(), nullptr, 10));
            } else {
                sqlite3_bind_text(s, index, row[c]->data(), static_cast<int>(row[c]->size()), SQLITE_TRANSIENT);
            }
        }
        const bool done = sqlite3_step(s) == SQLITE_DONE;
        if (!done) *error = std::string("cannot write table ") + m_table->name + ": " + sqlite3_errmsg(sqlite3_db_handle(s));
        sqlite3_reset(s);
        return done;
    }

private:
    Statement m_statement;
    const ServerTable* m_table = nullptr;
};

// ---- Servers ----

std::unique_ptr<ServerConnection> Connect(const std::string& text, bool writable, std::string* error) {
    ffsplatform::ServerLocation location;
    if (!ffsplatform::ReadServerLocation(text, &location, error)) return nullptr;
    ffsplatform::ServerSettings settings;
    settings.statementMilliseconds = 0;  // a copy takes as long as the library is large
    settings.writable = writable;
    return ServerConnection::Open(location, settings, error);
}

// CopyToServer copies one table of a library file into `schema` on the server, through COPY.
bool CopyToServer(sqlite3* db, const std::string& path, const ServerTable& table, const std::string& schema,
                  ServerConnection& server, const Rewrite& rewrite, std::string* error) {
    if (!server.Execute(ffsplatform::CreateTableSql(table, schema), {}, error)) return false;
    const std::string name = ffsplatform::QualifiedName(schema, table.name);
    const std::string columns = ffsplatform::ColumnList(table);
    std::string data;
    const auto take = [&](Row& row) {
        if (rewrite) rewrite(row);
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) data += '\t';
            AppendCopyValue(row[c], data);
        }
        data += '\n';
        if (data.size() < kCopyChunk) return true;
        const bool sent = server.CopyIn(name, columns, data, error);
        data.clear();
        return sent;
    };
    return ReadFileRows(db, path, table, take, error) && (data.empty() || server.CopyIn(name, columns, data, error));
}

// CopyFromServer reads one table of `schema` on the server through a cursor into a file being made.
bool CopyFromServer(ServerConnection& server, const ServerTable& table, const std::string& schema, FileWriter& file,
                    const Rewrite& rewrite, std::string* error) {
    RowInserter inserter;
    if (!file.Exec("DELETE FROM " + ffsplatform::QuoteIdentifier(table.name), error) ||
        !inserter.Prepare(file.Db(), table, error))
        return false;
    auto cursor = ffsplatform::ServerCursor::Open(
        &server, "SELECT " + ffsplatform::ColumnList(table) + " FROM " + ffsplatform::QualifiedName(schema, table.name),
        {}, error);
    if (!cursor) return false;
    Row row(table.columns.size());
    for (;;) {
        const ffsplatform::ServerResult batch = cursor->Fetch(10000, error);
        if (!batch) return false;
        const int rows = PQntuples(batch.get());
        if (rows == 0) return true;
        for (int r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const int column = static_cast<int>(c);
                if (PQgetisnull(batch.get(), r, column))
                    row[c].reset();
                else
                    row[c] = std::string(PQgetvalue(batch.get(), r, column),
                                         static_cast<std::size_t>(PQgetlength(batch.get(), r, column)));
            }
            if (rewrite) rewrite(row);
            if (!inserter.Insert(row, error)) return false;
        }
    }
}

// The parts partitions of a library file whose database is named: partition id to resolved file.
bool FilePartsDatabases(sqlite3* db, const std::string& library, std::map<std::int64_t, std::string>* files,
                        std::string* error) {
    const ServerTable table{"lib_partitions",
                            {{"id", ServerColumn::EType::Integer, true},
                             {"type", ServerColumn::EType::Integer, true},
                             {"file", ServerColumn::EType::Text, false}},
                            "",
                            ""};
    return ReadFileRows(
        db, library, table,
        [&](Row& row) {
            if (!row[1] || std::stoll(*row[1]) != kPartsKind || !row[2] || row[2]->empty()) return true;
            const boost::filesystem::path file(*row[2]);
            (*files)[std::stoll(*row[0])] = file.is_absolute() ? file.string() : (boost::filesystem::path(Folder(library)) / file).string();
            return true;
        },
        error);
}

// SchemaFor names a server schema after a parts database file, unique among `taken`.
std::string SchemaFor(const std::string& file, std::set<std::string>& taken) {
    std::string stem = boost::filesystem::path(file).stem().string();
    // Identifiers hold at most 63 bytes; cut at a character boundary and leave room for a number.
    if (stem.size() > 56) {
        stem.resize(56);
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0) stem.pop_back();
    }
    if (stem.empty() || stem.rfind("pg_", 0) == 0 || stem == "public" || stem == "information_schema")
        stem = "parts_" + stem;
    std::string name = stem;
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + "_" + std::to_string(n);
    taken.insert(name);
    return name;
}

bool ServerIsEmpty(ServerConnection& server, bool* empty, std::string* error) {
    const auto result = server.Execute(
        "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema')", {},
        error);
    if (!result) return false;
    *empty = std::string(PQgetvalue(result.get(), 0, 0)) == "0";
    return true;
}

// DropLibrary removes a library from the server: its tables, its symbol names table and every schema
// that holds a parts database.
bool DropLibrary(ServerConnection& server, const std::string& table, std::string* error) {
    const auto schemas = server.Execute(
        "SELECT n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relname = 'pdb_format' AND n.nspname <> 'public'",
        {}, error);
    if (!schemas) return false;
    for (int r = 0; r < PQntuples(schemas.get()); ++r)
        if (!server.Execute("DROP SCHEMA " + ffsplatform::QuoteIdentifier(PQgetvalue(schemas.get(), r, 0)) + " CASCADE",
                            {}, error))
            return false;
    std::vector<ServerTable> tables = ffsplatform::CentralLibraryTables();
    tables.push_back(ffsplatform::SymbolNamesTable(table));
    for (const ServerTable& t : tables)
        if (!server.Execute("DROP TABLE IF EXISTS " + ffsplatform::QuoteIdentifier(t.name) + " CASCADE", {}, error))
            return false;
    return true;
}

bool HasMarker(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    const Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int64(raw, 0) == 1;
}

std::string SearchDbBeside(const std::string& library, const std::string& given) {
    return given.empty() ? Folder(library) + "/search.db" : given;
}

bool FilesToServer(const LibraryCopyRequest& request, std::string* error) {
    const Sqlite library = OpenFile(request.from, error);
    if (!library) return false;
    if (!HasMarker(library.get(), "SELECT version FROM lib_format WHERE kind = 'central-library'")) {
        *error = request.from + " is not a central library";
        return false;
    }
    std::map<std::int64_t, std::string> files;
    if (!FilePartsDatabases(library.get(), request.from, &files, error)) return false;
    std::map<std::string, std::string> schemaOfFile;
    std::set<std::string> taken;
    for (const auto& partition : files)
        if (schemaOfFile.count(partition.second) == 0) schemaOfFile[partition.second] = SchemaFor(partition.second, taken);

    auto server = Connect(request.to, true, error);
    if (!server || !server->Execute("BEGIN", {}, error)) return false;
    bool empty = false;
    if (!ServerIsEmpty(*server, &empty, error)) return false;
    if (!empty && !request.replace) {
        *error = server->Describe() + " is not empty: give --replace to replace the library it holds";
        return false;
    }
    if (!empty && !DropLibrary(*server, request.table, error)) return false;

    const Rewrite partitionFiles = [&](Row& row) {
        if (!row[0]) return;
        const auto file = files.find(std::stoll(*row[0]));
        if (file != files.end()) row[4] = schemaOfFile[file->second];
    };
    for (const ServerTable& table : ffsplatform::CentralLibraryTables())
        if (!CopyToServer(library.get(), request.from, table, "", *server,
                          table.name == "lib_partitions" ? partitionFiles : Rewrite(), error))
            return false;
    for (const auto& database : schemaOfFile) {
        const Sqlite parts = OpenFile(database.first, error);
        if (!parts) return false;
        if (!HasMarker(parts.get(), "SELECT version FROM pdb_format WHERE kind = 'parts-database'")) {
            *error = database.first + " is not a parts database";
            return false;
        }
        if (!server->Execute("CREATE SCHEMA " + ffsplatform::QuoteIdentifier(database.second), {}, error)) return false;
        for (const ServerTable& table : ffsplatform::PartsDatabaseTables())
            if (!CopyToServer(parts.get(), database.first, table, database.second, *server, Rewrite(), error))
                return false;
    }
    const std::string searchDb = SearchDbBeside(request.from, request.fromSearchDb);
    const Sqlite search = OpenFile(searchDb, error);
    if (!search ||
        !CopyToServer(search.get(), searchDb, ffsplatform::SymbolNamesTable(request.table), "", *server, Rewrite(), error))
        return false;
    // The planner's statistics of the new tables, so that searches read them through their keys
    // from the start.
    return server->Execute("ANALYZE", {}, error) && server->Execute("COMMIT", {}, error);
}

// A schema name that is safe as a file name beside the library: no folder, no hidden file.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool ServerToFiles(const LibraryCopyRequest& request, std::string* error) {
    auto server = Connect(request.from, false, error);
    if (!server || !server->Begin(error)) return false;
    const auto marker = server->Execute("SELECT version FROM lib_format WHERE kind = 'central-library'", {}, error);
    if (!marker) return false;
    if (PQntuples(marker.get()) != 1 || std::string(PQgetvalue(marker.get(), 0, 0)) != "1") {
        *error = server->Describe() + " does not hold a central library";
        return false;
    }
    const auto schemas = server->Execute(
        "SELECT DISTINCT file FROM lib_partitions WHERE type = $1 AND file IS NOT NULL AND file <> '' ORDER BY file",
        {std::to_string(kPartsKind)}, error);
    if (!schemas) return false;
    const std::string folder = Folder(request.to);
    std::map<std::string, std::string> fileOfSchema;
    for (int r = 0; r < PQntuples(schemas.get()); ++r) {
        const std::string schema = PQgetvalue(schemas.get(), r, 0);
        if (!IsPlainFileName(schema)) {
            *error = server->Describe() + ": the parts database '" + schema + "' cannot be named as a file";
            return false;
        }
        fileOfSchema[schema] = folder + "/" + schema + ".pdb";
    }
    const std::string searchDb = SearchDbBeside(request.to, request.toSearchDb);
    std::vector<std::string> targets = {request.to, searchDb};
    for (const auto& file : fileOfSchema) targets.push_back(file.second);
    if (!request.replace)
        for (const std::string& target : targets)
            if (boost::filesystem::exists(target)) {
                *error = target + " exists: give --replace to replace it";
                return false;
            }

    std::vector<std::unique_ptr<FileWriter>> writers;
    const auto make = [&](const std::string& target, const char* schema) -> FileWriter* {
        writers.push_back(std::make_unique<FileWriter>());
        return writers.back()->Create(target, schema, error) ? writers.back().get() : nullptr;
    };
    FileWriter* library = make(request.to, kCentralLibrarySchema);
    if (library == nullptr) return false;
    const Rewrite partitionFiles = [&](Row& row) {
        if (row[2] && std::stoll(*row[2]) == kPartsKind && row[4] && fileOfSchema.count(*row[4]) != 0)
            *row[4] = *row[4] + ".pdb";
    };
    for (const ServerTable& table : ffsplatform::CentralLibraryTables())
        if (!CopyFromServer(*server, table, "", *library, table.name == "lib_partitions" ? partitionFiles : Rewrite(),
                            error))
            return false;
    for (const auto& database : fileOfSchema) {
        FileWriter* parts = make(database.second, kPartsDatabaseSchema);
        if (parts == nullptr) return false;
        for (const ServerTable& table : ffsplatform::PartsDatabaseTables())
            if (!CopyFromServer(*server, table, database.first, *parts, Rewrite(), error)) return false;
    }
    const ServerTable symbols = ffsplatform::SymbolNamesTable(request.table);
    const std::string searchSchema =
        "CREATE TABLE " + ffsplatform::QuoteIdentifier(request.table) + "(Partition TEXT, Symbol TEXT, Extension TEXT);";
    FileWriter* search = make(searchDb, searchSchema.c_str());
    if (search == nullptr || !CopyFromServer(*server, symbols, "", *search, Rewrite(), error)) return false;
    server->End();
    for (auto& writer : writers)
        if (!writer->Finish(error)) return false;
    for (auto& writer : writers)
        if (!writer->Commit(error)) return false;
    return true;
}

}  // namespace

bool CopyLibrary(const LibraryCopyRequest& request, std::string* error) {
    const bool fromServer = ffsplatform::IsServerLocation(request.from);
    const bool toServer = ffsplatform::IsServerLocation(request.to);
    if (fromServer == toServer) {
        *error = "copy goes from library files to a server or from a server to library files";
        return false;
    }
    return toServer ? FilesToServer(request, error) : ServerToFiles(request, error);
}

}  // namespace ffsearch
