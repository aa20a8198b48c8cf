#pragma once

namespace ffsplatform {

// ReadOnlyVfs gives the name of an SQLite VFS, registered at its first call, through which
// the readers of this library open their files; null when the system's "unix" VFS is missing. It
// wraps that VFS and opens nothing but a main database or an existing WAL or journal file, all
// read-only and only when they are regular files, checked without blocking on the very file that
// SQLite then reads (a name swapped for a FIFO or a device in between makes no difference).
// Temporary files and sorter spills are refused and nothing is deleted, so reading never creates,
// changes or removes a file, and a statement that needs temporary storage beyond the page cache
// fails instead. Registering it also makes every read-only open(2) of SQLite in the process
// non-blocking, so that a FIFO in the place of a shared-memory file cannot block either; that
// changes nothing for regular files. Thread-safe.
const char* ReadOnlyVfs();

}  // namespace ffsplatform
