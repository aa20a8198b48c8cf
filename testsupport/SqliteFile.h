#pragma once

#include <string>

namespace ffstest {

// MakeSqliteFile creates a new SQLite file at `path` by running the SQL text `script` on it.
// Throws std::runtime_error with SQLite's message when the script fails.
void MakeSqliteFile(const std::string& path, const std::string& script);

}  // namespace ffstest
