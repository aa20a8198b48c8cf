#pragma once

#include <set>
#include <string>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

// SCaseInsensitiveComparer is a strict weak order on strings that ignores ASCII letter case.
// Bytes outside A-Z/a-z compare by their unsigned value, so the order is the same in every locale.
struct FFS_PLATFORM_API SCaseInsensitiveComparer {
    // Tells whether `left` sorts before `right` ignoring ASCII letter case.
    bool operator()(const std::string& left, const std::string& right) const;
};

// EqualsNoCase tells whether two texts are equal under SCaseInsensitiveComparer.
FFS_PLATFORM_API bool EqualsNoCase(const std::string& left, const std::string& right);

// CNameSet is the set of data source, column and property names; a key keeps the case it was first
// inserted with.
using CNameSet = std::set<std::string, SCaseInsensitiveComparer>;

}  // namespace SearchPlugin
