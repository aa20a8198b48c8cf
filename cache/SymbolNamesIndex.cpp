#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <ffsearch/cache/Prefault.h>
#include <ffsearch/cache/SymbolNamesIndex.h>
#include <ffsearch/host/CaseInsensitive.h>

namespace FreeFormSearch {

std::uint32_t SymbolNamesIndex::Hash(std::string_view text) {
    // Texts equal but for letter case fold to the same bytes and so hash alike. The last bytes are
    // read with fixed-size loads that may overlap the ones before, which needs no loop or call.
    using namespace SearchPlugin::CaseFolding;
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t h = n * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) h = (h ^ Fold(Load(p + i, 8))) * kMultiplier;
    h = (h ^ Fold(n >= 8 ? Load(p + n - 8, 8) : Short(p, n))) * kMultiplier;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h >> 32);
}

std::uint32_t SymbolNamesEntries::Number(const SymbolNamesMap::value_type& partition) {
    const auto number = static_cast<std::uint32_t>(m_numbers.size());
    return m_numbers.emplace(&partition, number).first->second;
}

void SymbolNamesEntries::Add(std::uint32_t partition, const SymbolsOfPartition::value_type& symbol) {
    const std::size_t at = m_count % kChunk;
    if (at == 0) {
        m_chunks.emplace_back(new Chunk);
        Prefault(m_chunks.back().get(), sizeof(Chunk));
    }
    m_chunks.back()->symbols[at] = &symbol;
    m_chunks.back()->partitions[at] = partition;
    m_chunks.back()->hashes[at] = SymbolNamesIndex::Hash(symbol.first);
    ++m_count;
}

class SymbolNamesIndex::Filler {
public:
    explicit Filler(SymbolNamesIndex& index) : m_index(index) {}
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;
    ~Filler() {
        for (std::size_t k = m_count > kAhead ? m_count - kAhead : 0; k < m_count; ++k)
            m_index.Put(m_pending[k % kAhead]);
    }

    void Put(const Slot& slot) {
        __builtin_prefetch(&m_index.m_slots[Home(slot.hash, m_index.m_slots.size())], 1);
        if (m_count >= kAhead) m_index.Put(m_pending[m_count % kAhead]);
        m_pending[m_count++ % kAhead] = slot;
    }

private:
    static constexpr std::size_t kAhead = 16;
    SymbolNamesIndex& m_index;
    Slot m_pending[kAhead];
    std::size_t m_count = 0;
};

std::size_t SymbolNamesIndex::IndexPartitions() {
    if (!m_map) throw std::invalid_argument("SymbolNamesIndex needs a map");
    if (m_map->size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("SymbolNamesIndex: too many partitions");
    std::size_t symbols = 0;
    m_partitions.reserve(m_map->size());
    m_partitionHashes.reserve(m_map->size());
    std::size_t partitionSlots = 2;  // a load of a half at most
    while (partitionSlots < 2 * m_map->size()) partitionSlots *= 2;
    m_partitionSlots.assign(partitionSlots, 0);
    for (const auto& partition : *m_map) {
        const auto position = static_cast<std::uint32_t>(m_partitions.size());
        const std::uint32_t hash = Hash(partition.first);
        std::size_t i = Home(hash, m_partitionSlots.size());
        while (m_partitionSlots[i]) i = i + 1 == m_partitionSlots.size() ? 0 : i + 1;
        m_partitionSlots[i] = position + 1;
        m_partitions.push_back(&partition);
        m_partitionHashes.push_back(hash);
        symbols += partition.second.size();
    }
    // A load of three quarters at most.
    if (symbols != 0) {
        const std::size_t slots = symbols + symbols / 3 + 1;
        m_slots.reserve(slots);
        Prefault(m_slots.data(), slots * sizeof(Slot));
        m_slots.assign(slots, Slot{nullptr, 0, 0});
    }
    return symbols;
}

SymbolNamesIndex::SymbolNamesIndex(std::shared_ptr<const SymbolNamesMap> map) : m_map(std::move(map)) {
    if (IndexPartitions() != 0) PutByWalk();
}

void SymbolNamesIndex::PutByWalk() {
    struct Cursor {
        SymbolsOfPartition::const_iterator next, end;
        std::uint32_t partition;
    };
    std::vector<Cursor> cursors;
    for (std::uint32_t position = 0; position < m_partitions.size(); ++position) {
        const SymbolsOfPartition& symbols = m_partitions[position]->second;
        if (!symbols.empty()) cursors.push_back({symbols.begin(), symbols.end(), position});
    }

    // The partitions are walked side by side, one symbol of each in turn, so that the cache misses of
    // the walks overlap.
    Filler filler(*this);
    while (!cursors.empty()) {
        for (std::size_t c = 0; c < cursors.size();) {
            Cursor& cursor = cursors[c];
            const auto& symbol = *cursor.next;
            filler.Put({&symbol, Hash(symbol.first), cursor.partition});
            if (++cursor.next == cursor.end) {
                cursor = cursors.back();
                cursors.pop_back();
            } else {
                // Read again only after every other partition's walk has moved on: the entry, with
                // a short key inside it, spans two cache lines.
                const char* entry = reinterpret_cast<const char*>(&*cursor.next);
                __builtin_prefetch(entry);
                __builtin_prefetch(entry + 63);
                ++c;
            }
        }
    }
}

SymbolNamesIndex::SymbolNamesIndex(std::shared_ptr<const SymbolNamesMap> map, SymbolNamesEntries entries)
    : m_map(std::move(map)) {
    const std::size_t symbols = IndexPartitions();
    if (symbols == 0) return;
    if (symbols != entries.Count()) {
        // Entries that miss some symbols cannot serve; the map itself can.
        PutByWalk();
        return;
    }
    // The position in the map's order of each partition number.
    std::vector<std::uint32_t> positions(entries.m_numbers.size(), 0);
    for (std::uint32_t position = 0; position < m_partitions.size(); ++position) {
        const auto number = entries.m_numbers.find(m_partitions[position]);
        if (number != entries.m_numbers.end()) positions[number->second] = position;
    }
    Filler filler(*this);
    std::size_t left = entries.m_count;
    for (auto& chunk : entries.m_chunks) {
        const std::size_t count = std::min(left, SymbolNamesEntries::kChunk);
        for (std::size_t k = 0; k < count; ++k) {
            filler.Put({chunk->symbols[k], chunk->hashes[k], positions[chunk->partitions[k]]});
        }
        left -= count;
        chunk.reset();
    }
}

void SymbolNamesIndex::Put(Slot slot) {
    for (std::size_t i = Home(slot.hash, m_slots.size());; i = i + 1 == m_slots.size() ? 0 : i + 1) {
        Slot& taken = m_slots[i];
        if (!taken.symbol) {
            taken = slot;
            return;
        }
        // Equal hashes share their first slot, so swapping two keeps both on their run; it keeps the
        // run of one name in the order of its partitions whatever order the walk found them in.
        if (taken.hash == slot.hash && taken.partition > slot.partition) std::swap(taken, slot);
    }
}

std::size_t SymbolNamesIndex::FindPartition(std::string_view partition) const {
    const std::uint32_t hash = Hash(partition);
    for (std::size_t i = Home(hash, m_partitionSlots.size());;
         i = i + 1 == m_partitionSlots.size() ? 0 : i + 1) {
        const std::uint32_t taken = m_partitionSlots[i];
        if (!taken) return kAnyPartition;
        if (m_partitionHashes[taken - 1] == hash &&
            SearchPlugin::EqualsNoCase(m_partitions[taken - 1]->first, partition))
            return taken - 1;
    }
}

}  // namespace FreeFormSearch
