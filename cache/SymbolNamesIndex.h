#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <ffsearch/cache/SymbolNamesMap.h>

namespace FreeFormSearch {

// SymbolNamesIndex finds the symbols of a built SymbolNamesMap by name in every partition at once:
// one hash table over all (partition, symbol) entries, so that a lookup costs the same however many
// partitions there are. It keeps the map alive and never changes it; the map must not change while
// the index exists. Thread-safe for readers once made.
class SymbolNamesIndex final {
public:
    static constexpr std::size_t kAnyPartition = static_cast<std::size_t>(-1);

    // Indexes every symbol of `map`. REQUIRES: `map` is not empty.
    explicit SymbolNamesIndex(std::shared_ptr<const SymbolNamesMap> map);
    SymbolNamesIndex(const SymbolNamesIndex&) = delete;
    SymbolNamesIndex& operator=(const SymbolNamesIndex&) = delete;

    const std::shared_ptr<const SymbolNamesMap>& Map() const { return m_map; }

    // FindPartition gives the position of `partition` in the map's order (ignoring case), or
    // kAnyPartition when the map has no such partition.
    std::size_t FindPartition(std::string_view partition) const;

    // ForEach calls `visit(partitionEntry, symbolEntry)` for every entry of the symbol `symbol`
    // (ignoring case) in the partition at position `partition`, or in every partition when it is
    // kAnyPartition; partitions come in the map's order.
    template <typename Visit>
    void ForEach(std::string_view symbol, std::size_t partition, Visit&& visit) const;

private:
    struct Slot {
        const SymbolsOfPartition::value_type* symbol;  // null: an empty slot
        std::uint32_t hash;
        std::uint32_t partition;  // position of the symbol's partition in m_partitions
    };

    static std::uint32_t Hash(std::string_view text);
    static std::size_t Home(std::uint32_t hash, std::size_t slots) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots) >> 32);
    }
    void Put(Slot slot);

    std::shared_ptr<const SymbolNamesMap> m_map;
    std::vector<const SymbolNamesMap::value_type*> m_partitions;  // in the map's order
    std::vector<std::uint32_t> m_partitionHashes;                 // of m_partitions
    std::vector<std::uint32_t> m_partitionSlots;                  // position + 1, or 0 when free
    // Open addressing with linear probing and always one free slot. Slots of equal hash lie on one
    // probe run in the order of their partitions.
    std::vector<Slot> m_slots;
};

template <typename Visit>
void SymbolNamesIndex::ForEach(std::string_view symbol, std::size_t partition, Visit&& visit) const {
    if (m_slots.empty()) return;
    const std::uint32_t hash = Hash(symbol);
    for (std::size_t i = Home(hash, m_slots.size());; i = i + 1 == m_slots.size() ? 0 : i + 1) {
        const Slot& slot = m_slots[i];
        if (!slot.symbol) return;
        if (slot.hash != hash) continue;
        if (partition != kAnyPartition && slot.partition != partition) {
            if (slot.partition > partition) return;
            continue;
        }
        if (!SearchPlugin::EqualsNoCase(slot.symbol->first, symbol)) continue;
        visit(*m_partitions[slot.partition], *slot.symbol);
        if (partition != kAnyPartition) return;  // a partition holds a name once
    }
}

}  // namespace FreeFormSearch
