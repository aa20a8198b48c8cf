#pragma once

#include <set>
#include <string>

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// PLUtils recognises the three "PL" item types among the host's data source type names. The table
/// is filled once, by the first lookup, and only read afterwards; any number of threads may ask at
/// once. No object of the class exists but the one that IsPLItem makes for itself.
class FFS_EXPORT PLUtils {
public:
    /// IsPLItem tells whether `name` is exactly "PL Parametric Data", "PL Symbols" or "PL Parts"
    /// (letter case counts).
    static bool IsPLItem(const std::string& name);

private:
    PLUtils();
    PLUtils(const PLUtils&);
    ~PLUtils();

    static std::set<std::string, std::less<std::string>> s_PLItemTypes;
};

}  // namespace FreeFormSearch
