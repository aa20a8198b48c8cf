#pragma once

#include <ffsearch/host/PlatformApi.h>

struct sqlite3;
class CLibServer;
class CPartsDBPI;

/// The SQLite file store behind the library database classes, for a checker of its files that reads
/// them through the connections the classes opened rather than opening each file once more.
namespace ffsplatform {

/// LibraryConnection gives the connection of the library open on `server` (borrowed: valid until the
/// server loads again or goes), or null when none is open. Its defensive bounds stay in place.
FFS_PLATFORM_API sqlite3* LibraryConnection(const CLibServer& server);

/// PartsDatabaseConnection gives the connection of the parts database open on `database`
/// (borrowed, as above), or null when none is open.
FFS_PLATFORM_API sqlite3* PartsDatabaseConnection(const CPartsDBPI& database);

}  // namespace ffsplatform
