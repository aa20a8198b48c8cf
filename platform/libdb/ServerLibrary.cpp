/*
 * Loads the catalog and property rules of a central library from a PostgreSQL server, lends out
 * connections to that server, and builds and parses the names of its parts databases. Open parses
 * the location, takes a session, reads everything inside one snapshot, ends the snapshot and only
 * then puts the session among the idle ones. The serial that Open draws goes into the parts
 * database names of the catalog, and SplitServerPartsDatabaseName gets it back from such a name. A
 * failure at any step of the load yields a null library with the reason in `error`, never a
 * partial catalog.
 */
#include "platform/libdb/ServerLibrary.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/libdb/CatalogRecords.h"
#include "platform/libdb/ServerParts.h"
#include "platform/pg/ServerSchema.h"
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/host/search/Log.h>

namespace ffsplatform {
namespace {

// The catalog's statements are the file's, with the parameters spelt as PostgreSQL spells them.
std::string ServerSql(const char* sql) {
    std::string text = sql;
    // Stopping one short of the end keeps text[i + 1] in range. Only a '?' right before a digit
    // from 1 to 9 changes: "id = ?1" becomes "id = $1", while a lone '?' stays.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '?' && text[i + 1] >= '1' && text[i + 1] <= '9') text[i] = '$';
    return text;
}

// Parses the text form of a result, so the query must not ask for binary rows. libpq gives an
// empty string for a null field, which reads as 0 here; a caller that must tell null from 0 checks
// PQgetisnull first.
std::int64_t Integer(const PGresult* rows, int row, int field) {
    return std::strtoll(PQgetvalue(rows, row, field), nullptr, 10);
}

// Keeps null apart from the empty string, which PQgetvalue alone cannot do.
std::optional<std::string> Text(const PGresult* rows, int row, int field) {
    if (PQgetisnull(rows, row, field)) return std::nullopt;
    return std::string(PQgetvalue(rows, row, field), static_cast<std::size_t>(PQgetlength(rows, row, field)));
}

// A boolean in text form is "t" or "f"; null counts as false.
bool True(const PGresult* rows, int row, int field) {
    return !PQgetisnull(rows, row, field) && PQgetvalue(rows, row, field)[0] == 't';
}

// ReadCatalog reads the schemes, partitions and entries, inside the session's snapshot. A partition's
// parts database is there when its `file` names a schema that holds the parts table.
std::shared_ptr<const ILibraryCatalog> ReadCatalog(ServerConnection& session, const std::string& text,
                                                   std::uint64_t serial, std::string* error) {
    // The version is checked before any other table is read, since the later statements rely on
    // that version's columns.
    const ServerResult marker = session.Execute(LibraryFormat::kLibraryMarkerSql, {}, error);
    if (!marker) return nullptr;
    if (PQntuples(marker.get()) != 1 || Integer(marker.get(), 0, 0) != LibraryFormat::kLibraryVersion) {
        *error = session.Describe() + ": the database holds no central library of version " +
                 std::to_string(LibraryFormat::kLibraryVersion);
        return nullptr;
    }
    // Each query runs only if the one before it succeeded, and a skipped one leaves a null result.
    // So the single test of `present` covers all four, and `error` keeps the message of the first
    // failure.
    const ServerResult schemes = session.Execute(LibraryFormat::kSchemesSql, {}, error);
    const ServerResult partitions =
        schemes ? session.Execute(ServerSql(LibraryFormat::kPartitionsSql),
                                  {std::to_string(LibraryFormat::kPartsPartition),
                                   std::to_string(LibraryFormat::kSymbolPartition)},
                                  error)
                : nullptr;
    const ServerResult entries =
        partitions ? session.Execute(LibraryFormat::kSchemePartitionsSql, {}, error) : nullptr;
    const ServerResult present =
        entries ? session.Execute("SELECT n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                  "ON n.oid = c.relnamespace WHERE c.relname = 'pdb_parts' AND c.relkind = 'r'",
                                  {}, error)
                : nullptr;
    if (!present) return nullptr;

    // The dereference relies on nspname, which is never null in the system catalog.
    std::set<std::string> schemas;
    for (int r = 0; r < PQntuples(present.get()); ++r) schemas.insert(*Text(present.get(), r, 0));
    auto catalog = std::make_shared<CatalogRecords>();
    for (int r = 0; r < PQntuples(schemes.get()); ++r) {
        SLibraryScheme scheme;
        scheme.id = Integer(schemes.get(), r, 0);
        // A null name and an empty one both end up as an empty `name`; `named` tells them apart.
        const std::optional<std::string> name = Text(schemes.get(), r, 1);
        scheme.named = name.has_value();
        scheme.name = name.value_or(std::string());
        scheme.isDefault = True(schemes.get(), r, 2);
        catalog->schemes.push_back(std::move(scheme));
    }
    for (int r = 0; r < PQntuples(partitions.get()); ++r) {
        const PGresult* rows = partitions.get();
        SLibraryPartition partition;
        partition.id = Integer(rows, r, 0);
        const std::optional<std::string> name = Text(rows, r, 1);
        partition.named = name.has_value();
        partition.name = name.value_or(std::string());
        partition.kindText = Text(rows, r, 2).value_or("NULL");
        partition.listedName = Text(rows, r, 3).value_or(std::string());
        partition.storedFile = Text(rows, r, 4).value_or(std::string());
        partition.isParts = True(rows, r, 5);
        partition.isSymbols = True(rows, r, 6);
        // Both conditions are needed: a parts partition whose schema lacks the table stays in the
        // catalog, but gets no `file`.
        if (partition.isParts && schemas.count(partition.storedFile) != 0)
            partition.file = ServerPartsDatabaseName(text, partition.storedFile, serial);
        catalog->partitions.push_back(std::move(partition));
    }
    for (int r = 0; r < PQntuples(entries.get()); ++r) {
        const PGresult* rows = entries.get();
        // A null partition id is passed on as no value, because Integer would turn it into 0,
        // which reads like a real id.
        const std::optional<std::int64_t> partition =
            PQgetisnull(rows, r, 2) ? std::nullopt : std::optional<std::int64_t>(Integer(rows, r, 2));
        if (!catalog->AddEntry(Integer(rows, r, 0), partition, Text(rows, r, 1).value_or("NULL"))) {
            *error = session.Describe() + ": a scheme lists more partitions than can be read";
            return nullptr;
        }
    }
    return catalog;
}

// ReadRules reads the property rules, a table that a library may lack (it then has no rules).
bool ReadRules(ServerConnection& session, std::vector<ServerLibrary::SPropertyRule>* rules, std::string* error) {
    // to_regclass gives null for an absent table, where selecting from it would raise an error and
    // abort the open transaction. The lookup follows the session's search path, as the unqualified
    // name in the query below does.
    const ServerResult present = session.Execute("SELECT pg_catalog.to_regclass($1) IS NOT NULL", {"property_rules"}, error);
    if (!present) return false;
    if (!True(present.get(), 0, 0)) return true;
    const ServerResult rows = session.Execute(
        R"(SELECT "name", "storage_type", "ignore_notation", "transferred_from_pdb" FROM "property_rules")", {}, error);
    if (!rows) return false;
    for (int r = 0; r < PQntuples(rows.get()); ++r) {
        const std::optional<std::string> name = Text(rows.get(), r, 0);
        // A rule without a name is skipped; null numbers in the other columns are read as 0.
        if (!name) continue;
        rules->push_back({*name, Integer(rows.get(), r, 1), Integer(rows.get(), r, 2), Integer(rows.get(), r, 3)});
    }
    return true;
}

}  // namespace

std::unique_ptr<ServerLibrary> ServerLibrary::Open(const std::string& text, std::string* error) {
    std::unique_ptr<ServerLibrary> library(new ServerLibrary());
    library->m_text = text;
    static std::atomic<std::uint64_t> s_serials{0};
    // Serials start at 1, since 0 in a parts database name stands for no library. The atomic
    // counter keeps them distinct when libraries are opened on several threads.
    library->m_serial = ++s_serials;
    if (!ReadServerLocation(text, &library->m_location, error)) {
        *error = "cannot read the library location " + text + ": " + *error;
        return nullptr;
    }
    // Needs m_location, read just above. The idle list is still empty here, so this connects.
    std::unique_ptr<ServerConnection> session = library->TakeSession(error);
    if (!session || !session->Begin(error)) return nullptr;
    library->m_catalog = ReadCatalog(*session, text, library->m_serial, error);
    // The part tables are read only by searches: a missing or changed one fails the load, as in a file.
    if (library->m_catalog &&
        (!CheckLibraryPartTables(*session, error) || !ReadRules(*session, &library->m_rules, error)))
        library->m_catalog.reset();
    // Ends the snapshot after a failed load too, and before GiveBack, which expects a session
    // outside any snapshot.
    session->End();
    if (!library->m_catalog) return nullptr;
    library->GiveBack(std::move(session));
    return library;
}

// Takes the session given back last, and connects only when none is idle. The caller owns it until
// GiveBack.
std::unique_ptr<ServerConnection> ServerLibrary::TakeSession(std::string* error) {
    if (m_idle.empty()) return ServerConnection::Open(m_location, ServerSettings(), error);
    std::unique_ptr<ServerConnection> session = std::move(m_idle.back());
    m_idle.pop_back();
    return session;
}

// A null or lost session is not kept: it is destroyed when the parameter goes out of scope.
void ServerLibrary::GiveBack(std::unique_ptr<ServerConnection> session) {
    if (session && !session->Lost()) m_idle.push_back(std::move(session));
}

std::string ServerPartsDatabaseName(const std::string& location, const std::string& schema, std::uint64_t library) {
    std::string name = location + "#";
    // Escaping leaves no '#' inside the schema, so the last '#' can serve as the separator when
    // the name is read back. Location "L", schema "a#b%" and library 7 give "L#a%23b%25#7".
    for (const char c : schema) name += c == '%' ? std::string("%25") : c == '#' ? std::string("%23") : std::string(1, c);
    return library != 0 ? name + "#" + std::to_string(library) : name;
}

namespace {

// SplitName reads a name without a library's serial.
bool SplitName(const std::string& name, std::string* location, std::string* schema) {
    // Searching from the end lets the location itself contain '#'. An empty location or schema is
    // refused.
    const auto hash = name.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == name.size()) return false;
    std::string decoded;
    for (std::size_t i = hash + 1; i < name.size(); ++i) {
        if (name[i] != '%') {
            decoded += name[i];
            continue;
        }
        // At the end of the name substr gives fewer than two characters, which match neither code,
        // so a cut-off escape is refused.
        const std::string code = name.substr(i + 1, 2);
        if (code != "25" && code != "23") return false;
        decoded += code == "25" ? '%' : '#';
        i += 2;
    }
    const std::string text = name.substr(0, hash);
    // The outputs are written only after every check has passed, so a failed attempt leaves them
    // untouched for the caller's second one.
    if (!IsServerLocation(text)) return false;
    *location = text;
    *schema = decoded;
    return true;
}

}  // namespace

bool SplitServerPartsDatabaseName(const std::string& name, std::string* location, std::string* schema,
                                  std::uint64_t* library) {
    std::uint64_t serial = 0;
    const auto hash = name.rfind('#');
    const std::size_t digits = hash == std::string::npos ? 0 : name.size() - hash - 1;
    // At most 19 digits are accepted, because any such number fits in 64 bits; 20 digits could
    // overflow.
    const bool numbered = digits > 0 && digits < 20 &&
                          name.find_first_not_of("0123456789", hash + 1) == std::string::npos;
    // The reading with a serial is tried first: "L#a#7" gives schema "a" and serial 7. A schema
    // made of digits still works: for "L#2024" the rest, "L", has no '#', so the whole name is
    // split again, giving schema "2024" and serial 0.
    if (numbered && SplitName(name.substr(0, hash), location, schema)) {
        serial = std::strtoull(name.c_str() + hash + 1, nullptr, 10);
    } else if (!SplitName(name, location, schema)) {
        return false;
    }
    if (library != nullptr) *library = serial;
    return true;
}

void LogServerFault(const std::string& message) { tools::doLog(message, tools::eLogError); }

}  // namespace ffsplatform
