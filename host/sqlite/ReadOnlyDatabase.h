#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>

struct sqlite3;

// ffsplatform holds helpers of the platform layer itself.
namespace ffsplatform {

// OpenReadOnlyDatabase opens the SQLite file at `path` for reading only, never creating it, and
// applies the defensive settings: SQLITE_DBCONFIG_DEFENSIVE on, trusted schema off, the FTS3
// tokenizer off, PRAGMA cell_size_check and query_only on. It also reads the schema once, so that a
// file that is not an SQLite database fails here. Gives the open handle (the caller closes it with
// sqlite3_close), or null with the reason in `error`.
FFS_PLATFORM_API sqlite3* OpenReadOnlyDatabase(const std::string& path, std::string* error);

}  // namespace ffsplatform
