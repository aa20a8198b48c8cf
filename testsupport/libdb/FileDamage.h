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

}  // namespace ffstest
