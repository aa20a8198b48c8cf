#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ffstest {

// Damage to files for fault tests. Both throw std::runtime_error when the file cannot be changed.

// TruncateFile cuts the file at `path` to its first `size` bytes.
void TruncateFile(const std::string& path, std::uintmax_t size);

// FillBytes overwrites `count` bytes of the file at `path` from `offset` on with `byte`,
// without growing the file.
void FillBytes(const std::string& path, std::uintmax_t offset, std::uintmax_t count, unsigned char byte);

// ZeroTableRoot overwrites the root page of `table` in the SQLite file at `path` with zeros, so that
// every query that reads the table fails while the rest of the file stays intact.
void ZeroTableRoot(const std::string& path, const std::string& table);

// The faults below change the shape of the SQLite file at `path` through a writing connection.

// ReplaceTableWithEndlessView drops `table` and creates in its place a view with the same column
// names over a recursive query that never ends.
void ReplaceTableWithEndlessView(const std::string& path, const std::string& table);

// ReplaceTableWithVirtualTable drops `table` and creates in its place an empty full-text table
// (FTS5) with the same column names.
void ReplaceTableWithVirtualTable(const std::string& path, const std::string& table);

// AddTrigger adds a trigger on `table` that does nothing.
void AddTrigger(const std::string& path, const std::string& table);

// SetWalMode switches the file to the WAL journal mode; nothing but the file is left behind.
void SetWalMode(const std::string& path);

// FolderListing gives every entry below `folder` (links not followed) by its relative path, with
// its kind and, for a regular file, its bytes: equal listings mean that nothing was created,
// changed or removed. Opens no file other than the regular ones.
std::map<std::string, std::string> FolderListing(const std::string& folder);

}  // namespace ffstest
