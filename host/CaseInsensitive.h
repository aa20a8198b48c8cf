#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

/// Helpers of CompareNoCase and of the hashes that must agree with it.
namespace CaseFolding {

/// Fold lowers the ASCII capitals among the eight bytes of `bytes` at once: a byte gets 0x20 added
/// when it is at least 'A' and at most 'Z', found from the carries of two additions that cannot
/// overflow a byte. Bytes from 0x80 up stay as they are.
inline std::uint64_t Fold(std::uint64_t bytes) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low = bytes & kLow7;
    const std::uint64_t atLeastA = low + 0x3f3f3f3f3f3f3f3full;  // high bit set from 0x41 up
    const std::uint64_t aboveZ = low + 0x2525252525252525ull;    // high bit set from 0x5b up
    const std::uint64_t capitals = (atLeastA ^ aboveZ) & ~bytes & kHigh;
    return bytes | (capitals >> 2);
}

/// Load reads `count` (at most eight) bytes at `p` into the low end of a word, in memory order.
inline std::uint64_t Load(const char* p, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, count);
    return word;
}

/// Short reads a text of `count` bytes, fewer than eight, into one word that orders as the text
/// does among texts of its length: the first four bytes and the last four, which may overlap them,
/// or below four bytes the first, middle and last ones; zero when the text is empty.
inline std::uint64_t Short(const char* p, std::size_t count) {
    if (count >= 4) return Load(p, 4) | Load(p + count - 4, 4) << 32;
    if (count > 0) return Load(p, 1) | Load(p + count / 2, 1) << 8 | Load(p + count - 1, 1) << 16;
    return 0;
}

/// Ordered turns a word of bytes in memory order into a number that orders as the bytes do.
inline std::uint64_t Ordered(std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return word;
#else
    return __builtin_bswap64(word);
#endif
}

}  // namespace CaseFolding

/// CompareNoCase orders two texts ignoring ASCII letter case: <0, 0 or >0. Bytes outside A-Z/a-z
/// compare by their unsigned value, so the order is the same in every locale. Inline, because the
/// maps of names call it many times per lookup; it compares eight bytes at a time.
inline int CompareNoCase(std::string_view left, std::string_view right) {
    using namespace CaseFolding;
    const std::size_t n = left.size() < right.size() ? left.size() : right.size();
    const char* const a = left.data();
    const char* const b = right.data();
    std::uint64_t x = 0, y = 0;
    if (n >= 8) {
        // Whole words, the last one read so that it ends with the texts: the bytes that it shares
        // with the word before are equal already.
        for (std::size_t i = 0;;) {
            x = Load(a + i, 8);
            y = Load(b + i, 8);
            if (x != y && (x = Fold(x)) != (y = Fold(y))) break;
            x = y = 0;
            if ((i += 8) >= n) break;
            if (i + 8 > n) i = n - 8;
        }
    } else {
        x = Fold(Short(a, n));
        y = Fold(Short(b, n));
    }
    if (x != y) return Ordered(x) < Ordered(y) ? -1 : 1;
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
