/*
 * Reads a central library's catalog from its SQLite file into CatalogRecords. Read runs three
 * queries in turn, for schemes, partitions and scheme entries, and the row loops append to the one
 * shared `records`. The first failure stops the chain, and ReadSqliteLibraryCatalog then drops
 * what was gathered and returns null. On success the records move into a shared, read-only catalog
 * that no longer needs the database connection.
 */
#include "platform/libdb/SqliteLibraryCatalog.h"

#include <sqlite3.h>

#include <boost/filesystem/path.hpp>

#include <utility>

#include "platform/libdb/CatalogRecords.h"
#include "platform/libdb/SqliteStatement.h"
#include <ffsearch/host/libdb/LibraryFormat.h>

namespace ffsplatform {
namespace {

using EStep = SqliteStatement::EStep;

// CSqliteLibraryCatalog is the catalog of one central library file, read whole at once.
class CSqliteLibraryCatalog final {
public:
    bool Read(sqlite3* db, const std::string& folder);
    CatalogRecords records;

private:
    bool ReadSchemes(sqlite3* db);
    bool ReadPartitions(sqlite3* db, const std::string& folder);
    bool ReadEntries(sqlite3* db);
};

// ResolveFile gives where a stored parts database file is: itself when absolute, else beside the
// library; empty when none is stored or it holds a NUL, which no path can.
std::string ResolveFile(const std::optional<std::string>& file, const std::string& folder) {
    // With folder "/libs", a stored "parts/a.db" gives "/libs/parts/a.db" and "/data/a.db" stays
    // as it is. With an empty folder the relative path is returned unchanged.
    if (!file || file->empty() || file->find('\0') != std::string::npos) return std::string();
    const boost::filesystem::path path(*file);
    if (path.is_absolute() || folder.empty()) return *file;
    return (boost::filesystem::path(folder) / path).string();
}

bool CSqliteLibraryCatalog::ReadSchemes(sqlite3* db) {
    SqliteStatement schemes;
    if (!schemes.Prepare(db, LibraryFormat::kSchemesSql) || !schemes.Start({})) return false;
    EStep step;
    while ((step = schemes.Step()) == EStep::Row) {
        SLibraryScheme scheme;
        scheme.id = sqlite3_column_int64(schemes.Handle(), 0);
        const std::optional<std::string> name = schemes.Text(1);
        // A NULL name and an empty one both end up as an empty string, so `named` keeps them
        // apart.
        scheme.named = name.has_value();
        scheme.name = name.value_or(std::string());
        scheme.isDefault = schemes.Int(2).value_or(0) != 0;
        records.schemes.push_back(std::move(scheme));
    }
    // The loop ends on Done or on Error. Only Done proves that the last row was reached, so an
    // error halfway fails the read.
    return step == EStep::Done;
}

bool CSqliteLibraryCatalog::ReadPartitions(sqlite3* db, const std::string& folder) {
    SqliteStatement partitions;
    // Start must come before the two BindInt calls, because it resets the statement and binds its
    // own list, which is empty here.
    if (!partitions.Prepare(db, LibraryFormat::kPartitionsSql) || !partitions.Start({}) ||
        !partitions.BindInt(1, LibraryFormat::kPartsPartition) ||
        !partitions.BindInt(2, LibraryFormat::kSymbolPartition))
        return false;
    EStep step;
    while ((step = partitions.Step()) == EStep::Row) {
        SLibraryPartition partition;
        partition.id = sqlite3_column_int64(partitions.Handle(), 0);
        const std::optional<std::string> name = partitions.Text(1);
        partition.named = name.has_value();
        partition.name = name.value_or(std::string());
        partition.kindText = partitions.Text(2).value_or("NULL");
        partition.listedName = partitions.Text(3).value_or(std::string());
        const std::optional<std::string> file = partitions.Text(4);
        partition.storedFile = file.value_or(std::string());
        // storedFile keeps the text as the library has it, while `file` is the resolved path. A
        // NULL file leaves both empty.
        partition.file = ResolveFile(file, folder);
        partition.isParts = partitions.Int(5).value_or(0) != 0;
        partition.isSymbols = partitions.Int(6).value_or(0) != 0;
        records.partitions.push_back(std::move(partition));
    }
    return step == EStep::Done;
}

bool CSqliteLibraryCatalog::ReadEntries(sqlite3* db) {
    SqliteStatement entries;
    if (!entries.Prepare(db, LibraryFormat::kSchemePartitionsSql) || !entries.Start({})) return false;
    EStep step;
    while ((step = entries.Step()) == EStep::Row) {
        // sqlite3_column_int64 gives 0 for NULL, so the NULL test comes first to keep a missing
        // partition apart from id 0.
        const std::optional<std::int64_t> partition =
            entries.IsNull(2) ? std::nullopt : std::optional<std::int64_t>(sqlite3_column_int64(entries.Handle(), 2));
        // An entry that AddEntry refuses fails the whole read, just as an SQLite error does.
        if (!records.AddEntry(sqlite3_column_int64(entries.Handle(), 0), partition, entries.Text(1).value_or("NULL")))
            return false;
    }
    return step == EStep::Done;
}

bool CSqliteLibraryCatalog::Read(sqlite3* db, const std::string& folder) {
    return ReadSchemes(db) && ReadPartitions(db, folder) && ReadEntries(db);
}

}  // namespace

std::shared_ptr<const ILibraryCatalog> ReadSqliteLibraryCatalog(sqlite3* db, const std::string& folder) {
    CSqliteLibraryCatalog catalog;
    // The null test comes first, so Read can count on a connection.
    if (db == nullptr || !catalog.Read(db, folder)) return nullptr;
    return std::make_shared<CatalogRecords>(std::move(catalog.records));
}

}  // namespace ffsplatform
