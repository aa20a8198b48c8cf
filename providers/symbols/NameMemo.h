// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace FreeFormSearch {

/// NameMemo keeps an answer for each exact name (case-sensitive) that its owner looked up before.
/// Symbol files tend to name their properties in the same order, so the name after the last one
/// found or added is compared first, and the memo starts over at its first name after its last;
/// only other names are hashed. Not thread-safe; owned by one provider.
template <typename Value>
class NameMemo {
public:
    /// Find gives the answer kept for `name`, or null. The pointer stays valid until the next Add or
    /// Clear.
    const Value* Find(std::string_view name) {
        if (m_order.empty()) return nullptr;
        if (m_next >= m_order.size()) m_next = 0;
        if (SameBytes(m_order[m_next].name, name)) return &m_order[m_next++].value;
        m_probe.assign(name.data(), name.size());
        const auto found = m_places.find(m_probe);
        if (found == m_places.end()) return nullptr;
        m_next = found->second + 1;
        return &m_order[found->second].value;
    }

    /// Add keeps `value` as the answer for `name`, which Find did not know.
    void Add(std::string_view name, Value value) {
        m_places.emplace(std::string(name), m_order.size());
        m_order.push_back(Entry{std::string(name), std::move(value)});
        m_next = m_order.size();
    }

    /// Clear forgets every name.
    void Clear() {
        m_order.clear();
        m_places.clear();
        m_next = 0;
    }

private:
    // SameBytes is `known == name`, inline for the short names of symbol files: two overlapping
    // words cover 4 to 16 bytes.
    static bool SameBytes(const std::string& known, std::string_view name) {
        const std::size_t size = name.size();
        if (known.size() != size) return false;
        if (size >= 8 && size <= 16) return SameEnds<std::uint64_t>(known.data(), name.data(), size);
        if (size >= 4 && size < 8) return SameEnds<std::uint32_t>(known.data(), name.data(), size);
        return std::string_view(known) == name;
    }
    // SameEnds compares the first and the last Word of two texts of `size` bytes.
    // REQUIRES: sizeof(Word) <= size <= 2 * sizeof(Word).
    template <typename Word>
    static bool SameEnds(const char* a, const char* b, std::size_t size) {
        Word a0, a1, b0, b1;
        std::memcpy(&a0, a, sizeof(Word));
        std::memcpy(&a1, a + size - sizeof(Word), sizeof(Word));
        std::memcpy(&b0, b, sizeof(Word));
        std::memcpy(&b1, b + size - sizeof(Word), sizeof(Word));
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }

    struct Entry {
        std::string name;
        Value value;
    };
    std::vector<Entry> m_order;                             ///< the names in the order they were added
    std::unordered_map<std::string, std::size_t> m_places;  ///< the place of each name in m_order
    std::size_t m_next = 0;                                 ///< the place to compare first
    std::string m_probe;  ///< reused, so that a lookup of a known name allocates nothing
};

}  // namespace FreeFormSearch
