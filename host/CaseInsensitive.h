#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

/// CompareNoCase orders two texts ignoring ASCII letter case: <0, 0 or >0. Bytes outside A-Z/a-z
/// compare by their unsigned value, so the order is the same in every locale. Inline, because the
/// maps of names call it many times per lookup.
inline int CompareNoCase(std::string_view left, std::string_view right) {
    const std::size_t n = left.size() < right.size() ? left.size() : right.size();
    const auto* a = reinterpret_cast<const unsigned char*>(left.data());
    const auto* b = reinterpret_cast<const unsigned char*>(right.data());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned x = static_cast<unsigned>(a[i] - 'A') < 26u ? a[i] + ('a' - 'A') : a[i];
        const unsigned y = static_cast<unsigned>(b[i] - 'A') < 26u ? b[i] + ('a' - 'A') : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

/// SCaseInsensitiveComparer is the strict weak order of CompareNoCase.
struct FFS_PLATFORM_API SCaseInsensitiveComparer {
    /// Tells whether `left` sorts before `right` ignoring ASCII letter case.
    bool operator()(const std::string& left, const std::string& right) const {
        return CompareNoCase(left, right) < 0;
    }
};

/// EqualsNoCase tells whether two texts are equal under SCaseInsensitiveComparer.
inline bool EqualsNoCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() && CompareNoCase(left, right) == 0;
}

/// CNameSet is the set of data source, column and property names; a key keeps the case it was first
/// inserted with.
using CNameSet = std::set<std::string, SCaseInsensitiveComparer>;

}  // namespace SearchPlugin
