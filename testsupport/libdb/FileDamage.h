#pragma once

#include <cstdint>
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

}  // namespace ffstest
