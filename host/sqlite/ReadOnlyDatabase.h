#pragma once

#include <functional>
#include <string>

#include <ffsearch/host/PlatformApi.h>

struct sqlite3;

/// ffsplatform holds helpers of the platform layer itself.
namespace ffsplatform {

/// OpenReadOnlyDatabase opens the SQLite file at `path` for reading only. Gives the open handle (the
/// caller closes it with sqlite3_close or sqlite3_close_v2), or null with the reason in `error`.
///
/// Only a regular file opens: a FIFO, a device, a directory (also behind a symbolic link) is refused
/// without being opened, and the file SQLite then reads is the one that was checked. Reading never
/// creates, changes or removes a file: no journal, WAL, shared-memory or temporary file is made or
/// written. A WAL-mode file in use (its -wal file is not empty, or an empty one has a -shm file
/// beside it) is read through its -wal and -shm files, read-only, in a consistent snapshot; it fails
/// when its -shm file is missing, which a reader would have to make. Any other WAL-mode file holds
/// all its data in the main file, which is then read alone, under a shared lock that keeps a writer
/// from folding a WAL back into it at close; should a writer fold one in all the same, the
/// handle's statements fail from then on (SQLITE_INTERRUPT) rather than mix two versions. A rollback-journal
/// file that a crashed writer left with a hot journal fails, as undoing the journal would write.
///
/// The handle carries the defensive settings: SQLITE_DBCONFIG_DEFENSIVE on, trusted schema off, the
/// FTS3 tokenizer off, views off, PRAGMA cell_size_check and query_only on. Its statements are
/// bounded: one that reads a view, a virtual table or a table with triggers fails to prepare; one
/// run that executes more virtual machine steps than the file's size justifies is stopped
/// (SQLITE_INTERRUPT); a row over 16 MiB fails (SQLITE_TOOBIG); temporary b-trees and sorts have no
/// file to spill to, so they fail once they outgrow the page cache, which keeps SQLite's default
/// size of 2 MB whatever the file's header asks for. The schema is read here, so a file that is not
/// an SQLite database fails to open. The bounds live in the handle's authorizer, progress handler
/// and trace callback (SQLITE_TRACE_STMT), which callers must leave in place.
FFS_PLATFORM_API sqlite3* OpenReadOnlyDatabase(const std::string& path, std::string* error);

/// ParkDatabase hands over `db`, a handle of OpenReadOnlyDatabase on `path` that its holder is done
/// with (no statement left, no transaction open), so that the next OpenReadOnlyDatabase of the same
/// `path` text gives it instead of opening the file again: one reader checks a file, the next one
/// reads it. It is given only while the file keeps the identity (device, inode, size, modification
/// time) that it had when parked; otherwise it is closed. The platform owns `db` from the call on.
FFS_PLATFORM_API void ParkDatabase(const std::string& path, sqlite3* db);

/// CloseParkedDatabases closes every parked handle that no open took; the one who parked them calls
/// it when no reader that could take them is left.
FFS_PLATFORM_API void CloseParkedDatabases();

/// OpenObserver is told the path of every OpenReadOnlyDatabase call that opens the file (not of one
/// that takes a parked handle), before the file is looked at.
using OpenObserver = std::function<void(const std::string& path)>;
/// SetOpenObserver makes `observer` (empty for none) the process's one observer of opens and gives
/// the one it replaces. The observer is called under a lock, from the opening thread; it must not
/// open a database itself. For tests and diagnostics that count how often a file is opened.
FFS_PLATFORM_API OpenObserver SetOpenObserver(OpenObserver observer);

/// ReadErrorMessage gives the reason for the failure `code` of a statement on a handle of
/// OpenReadOnlyDatabase: the bounds above in words where one of them stopped it, else SQLite's
/// message.
FFS_PLATFORM_API std::string ReadErrorMessage(sqlite3* db, int code);

}  // namespace ffsplatform
