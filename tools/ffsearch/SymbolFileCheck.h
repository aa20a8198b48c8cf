#pragma once

#include <string>

#include "tools/ffsearch/Finding.h"

namespace ffsearch {

// CheckSymbolFile appends to `findings` what in the symbol file at `path` the symbol reader
// cannot read: the file itself (unreadable, too large), property lines ("U" and a blank) with
// fewer than seven fields or without a property name, each with the line it starts on. A file
// without any property line is a warning. Gives true when it found no error.
bool CheckSymbolFile(const std::string& path, CFindings& findings);

// CheckSymbolPartition checks the folder `folder` of the symbol partition `partition`: that it
// exists and holds a readable "sym" folder, and every symbol file in it, as the symbol provider
// lists them. Gives true when it found no error.
bool CheckSymbolPartition(const std::string& folder, const std::string& partition, CFindings& findings);

}  // namespace ffsearch
