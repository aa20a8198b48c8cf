#pragma once

#include <string>

#include "tools/ffsearch/Finding.h"
#include <ffsearch/cache/SymbolNamesMap.h>

struct sqlite3;
class CLibServer;

namespace ffsearch {

// Checks of the SQLite files of a central library. Each opens its file read-only through the
// platform's defensive opening, reads only what it needs and closes it again; nothing blocks on a
// FIFO or device, as only regular files are opened. Plain functions; any thread.

// CheckReadableFile tells whether `path` is a regular file that this process may read, else gives
// why not ("missing", "not a regular file", "permission denied", ...).
bool CheckReadableFile(const std::string& path, std::string& reason);

// LoadLibraryServer loads the central library at `path` on `server`, opening the file once: should
// SQLite not read it at all, `cause` says why (a writer's lock, a hot journal, not a database, ...)
// and nothing waits twice for a lock; when it opens but does not load, `cause` stays empty.
bool LoadLibraryServer(CLibServer& server, const std::string& path, std::string& cause);

// IsInUse tells whether `error`, from the platform's opening, is another process's use of the file
// (a writer's lock, a hot journal, a write-ahead log without its shared-memory file).
bool IsInUse(const std::string& error);

// AddOpenFailure appends to `findings` why the file at `path`, which the platform's opening refused
// with `error`, cannot be read, each finding beginning with `subject`.
void AddOpenFailure(const std::string& path, const std::string& subject, const std::string& error,
                    CFindings& findings);

enum class EDatabaseKind { CentralLibrary, PartsDatabase };

// CheckDatabaseShape appends to `findings` (as errors on `path`, each beginning with `subject`, for
// example "the parts database of partition 'Resistors'") why the file cannot be read as a file of
// `kind`: missing, not a regular file, not an SQLite database, a format marker of another kind or
// version, a table of the schema missing or not a table, a column missing. With `thorough` it also
// reads every page (a damaged page is an error); without, only the table of parts. Gives true when
// it found nothing. With `park`, a sound file's connection is parked (ffsplatform::ParkDatabase) for
// the reader that opens the file next, a search.
bool CheckDatabaseShape(const std::string& path, EDatabaseKind kind, const std::string& subject,
                        bool thorough, CFindings& findings, bool park = false);

// CheckOpenDatabaseShape is CheckDatabaseShape on the file at `path` that `db` (borrowed) has open
// already, through the platform's defensive opening.
bool CheckOpenDatabaseShape(sqlite3* db, const std::string& path, EDatabaseKind kind,
                            const std::string& subject, bool thorough, CFindings& findings);

// CheckSearchDatabase appends to `findings` why the search database at `path` cannot give the
// symbol names of `table`: missing, not an SQLite database, no such table, a view in its place,
// a column missing, a read error. When it found nothing and `symbols` is given, it fills
// `*symbols` with the table's rows, as the symbol names cache keeps them. Gives true when it
// found nothing.
bool CheckSearchDatabase(const std::string& path, const std::string& table, CFindings& findings,
                         FreeFormSearch::SymbolNamesMap* symbols = nullptr);

}  // namespace ffsearch
