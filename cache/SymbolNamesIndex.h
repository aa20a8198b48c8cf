// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <ffsearch/cache/SymbolNamesMap.h>

namespace FreeFormSearch {

// SymbolNamesEntries collects the (partition, symbol) entries of a map while a builder makes them, so
// that the map's index is made from them without walking the map again. It borrows the entries,
// which must outlive it. Not thread-safe.
class SymbolNamesEntries final {
public:
    SymbolNamesEntries() = default;
    SymbolNamesEntries(SymbolNamesEntries&&) = default;
    SymbolNamesEntries& operator=(SymbolNamesEntries&&) = default;

    // Number gives the number of the partition entry `partition`: the next free one when it is new.
    std::uint32_t Number(const SymbolNamesMap::value_type& partition);

    // Add records `symbol`, an entry just made in the partition numbered `partition`. REQUIRES: each
    // symbol entry is added once.
    void Add(std::uint32_t partition, const SymbolsOfPartition::value_type& symbol);

    std::size_t Count() const { return m_count; }

private:
    friend class SymbolNamesIndex;
    // Entries are kept in chunks, so that the index can free each once it holds its entries. Each
    // name is hashed as it is added, while its entry is fresh in the processor's caches.
    static constexpr std::size_t kChunk = std::size_t{1} << 15;
    struct Chunk {
        const SymbolsOfPartition::value_type* symbols[kChunk];
        std::uint32_t partitions[kChunk];  // numbers given by Number
        std::uint32_t hashes[kChunk];      // of the symbols' names
    };

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::size_t m_count = 0;
    std::unordered_map<const SymbolNamesMap::value_type*, std::uint32_t> m_numbers;
};

// SymbolNamesIndex finds the symbols of a built SymbolNamesMap by name in every partition at once:
// one hash table over all (partition, symbol) entries, so that a lookup costs the same however many
// partitions there are. It keeps the map alive and never changes it; the map must not change while
// the index exists. Thread-safe for readers once made.
class SymbolNamesIndex final {
public:
    static constexpr std::size_t kAnyPartition = static_cast<std::size_t>(-1);

    // Indexes every symbol of `map`. REQUIRES: `map` is not empty.
    explicit SymbolNamesIndex(std::shared_ptr<const SymbolNamesMap> map);
    // Indexes the symbols of `map` that `entries` hold, freeing them as it goes; walks the map
    // instead when their count is not the map's. REQUIRES: `map` is not empty; `entries` hold only
    // symbol entries of `map`, each once.
    SymbolNamesIndex(std::shared_ptr<const SymbolNamesMap> map, SymbolNamesEntries entries);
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
    friend class SymbolNamesEntries;
    struct Slot {
        const SymbolsOfPartition::value_type* symbol;  // null: an empty slot
        std::uint32_t hash;
        std::uint32_t partition;  // position of the symbol's partition in m_partitions
    };

    static std::uint32_t Hash(std::string_view text);
    static std::size_t Home(std::uint32_t hash, std::size_t slots) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots) >> 32);
    }
    // IndexPartitions makes the table of partitions and gives the number of symbols of the map.
    std::size_t IndexPartitions();
    // PutByWalk puts every symbol of the map into the table that IndexPartitions made.
    void PutByWalk();
    void Put(Slot slot);
    // Filler puts slots into the table some slots after fetching their first place, so that the
    // cache misses of several slots overlap.
    class Filler;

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
