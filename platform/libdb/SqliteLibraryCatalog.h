#pragma once

#include <memory>

#include <ffsearch/host/libdb/LibraryCatalog.h>

struct sqlite3;

namespace ffsplatform {

// ReadSqliteLibraryCatalog reads the catalog of the central library file open on `db` (its schemes,
// partitions and scheme entries, with the statements of LibraryFormat.h); a relative parts database
// file resolves against `folder`. Null when a table cannot be read whole: a catalog is never made
// from part of its rows.
std::shared_ptr<const ILibraryCatalog> ReadSqliteLibraryCatalog(sqlite3* db, const std::string& folder);

}  // namespace ffsplatform
