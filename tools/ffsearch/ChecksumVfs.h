#pragma once

namespace ffsearch {

// ChecksumVfsName gives the name of an SQLite VFS that keeps a checksum in the last 8 bytes of
// every page of a main database file: written with each page, verified with each whole page read
// (a page that fails reads as SQLITE_IOERR_DATA). Registered on first use, never as the default,
// over the default VFS. A database made through it must reserve those bytes
// (SQLITE_FCNTL_RESERVE_BYTES, 8) before its first page is written: ReserveChecksumBytes. Journal
// and temporary files pass through unchecked. Any thread.
const char* ChecksumVfsName();

// kChecksumReserve is the number of bytes at the end of each page that the checksum takes.
constexpr int kChecksumReserve = 8;

}  // namespace ffsearch
