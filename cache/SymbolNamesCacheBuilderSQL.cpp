#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ffsearch/cache/Prefault.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/cache/SymbolNamesIndex.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/search/Log.h>

namespace FreeFormSearch {
namespace {

using SearchPlugin::CompareNoCase;

template <typename Map>
typename Map::iterator Emplace(Map& map, typename Map::iterator position, std::string_view key) {
    return map.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple());
}

// Gives the entry of `key` in `map`, inserting one with an empty value when there is none. `near`,
// when not the end, is an entry that `key` is expected to follow closely: keys that arrive in
// ascending order are then found or placed by looking a few entries ahead, without a search of the
// tree. The key's node is made straight from `key`, with no string in between.
template <typename Map>
typename Map::iterator FindOrInsert(Map& map, typename Map::iterator near, std::string_view key) {
    constexpr int kLookAhead = 4;
    if (near != map.end()) {
        int order = CompareNoCase(key, near->first);
        for (int step = 0; order > 0 && step < kLookAhead; ++step) {
            const auto next = std::next(near);
            if (next == map.end()) return Emplace(map, next, key);
            order = CompareNoCase(key, next->first);
            if (order < 0) return Emplace(map, next, key);
            near = next;
        }
        if (order == 0) return near;
    }
    if (map.empty() || CompareNoCase(key, map.rbegin()->first) > 0) return Emplace(map, map.end(), key);
    const auto position = map.lower_bound(std::string(key));
    if (CompareNoCase(key, position->first) == 0) return position;
    return Emplace(map, position, key);
}

// Adds `extension` to `extensions` unless an equal one is there. A set mostly receives its
// extensions in ascending order, each placed after the last with no search.
void AddExtension(SymbolExtensions& extensions, std::string_view extension) {
    if (extensions.empty() || CompareNoCase(extension, *extensions.rbegin()) > 0) {
        extensions.emplace_hint(extensions.end(), extension);
        return;
    }
    // insert, unlike emplace, makes no node for an extension that is there already.
    extensions.insert(std::string(extension));
}

// RowStore adds rows to a map. It remembers, by the exact spelling of a partition, the partition's
// entry, and for each partition the symbol stored last in it, so that rows need no search of the
// partitions and symbols that arrive in order need none of the symbols, however the rows of
// partitions interleave. A partition's rows are held back and stored a batch at a time, in the
// order they came: the nodes of one partition then lie side by side in memory, and the tree that
// a batch goes into stays in the processor's caches. Rows of different partitions never meet, so
// the map is the one that storing each row at once would give. Flush stores what is held back.
class RowStore {
public:
    // `entries`, when not null, receives each symbol entry that the store makes.
    RowStore(SymbolNamesMap& map, SymbolNamesEntries* entries)
        : m_map(map), m_entries(entries), m_table(64, 0) {}

    void Add(const char* partition, std::string_view symbol, std::string_view extension) {
        PartitionHint& hint = Hint(partition);
        const std::size_t added = kLengthBytes + symbol.size() + extension.size();
        if (&hint == &m_spare || added > kBatchBytes) {
            Flush(hint);
            Store(hint, symbol, extension);
            return;
        }
        Batch& batch = hint.batch;
        if (batch.used + added > kBatchBytes) Flush(hint);
        if (batch.used + added > batch.capacity) Grow(batch, batch.used + added);
        const std::uint32_t lengths[2] = {static_cast<std::uint32_t>(symbol.size()),
                                          static_cast<std::uint32_t>(extension.size())};
        char* out = batch.bytes.get() + batch.used;
        std::memcpy(out, lengths, kLengthBytes);
        std::memcpy(out + kLengthBytes, symbol.data(), symbol.size());
        std::memcpy(out + kLengthBytes + symbol.size(), extension.data(), extension.size());
        batch.used += added;
        m_held += added;
        if (m_held >= kHeldBytes) Flush();
    }

    // Flush stores every row held back.
    void Flush() {
        for (PartitionHint& hint : m_hintStore) Flush(hint);
    }

private:
    struct PartitionHint;

    // The rows held back for one partition, each as the lengths of its symbol and extension, then
    // their texts. The buffer grows by doubling up to kBatchBytes and is reused once stored.
    struct Batch {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };

    // A partition's batch is stored before it would hold more than this, and a longer row at once;
    // all batches are stored once they hold kHeldBytes together.
    static constexpr std::size_t kBatchBytes = 32768;
    static constexpr std::size_t kHeldBytes = std::size_t{8} << 20;
    static constexpr std::size_t kLengthBytes = 2 * sizeof(std::uint32_t);
    static constexpr std::size_t kPrefaultEvery = 64;  // rows: about 13 KiB of nodes

    static void Grow(Batch& batch, std::size_t needed) {
        const std::size_t capacity =
            std::max(needed, std::min(kBatchBytes, std::max<std::size_t>(512, 2 * batch.capacity)));
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (batch.used) std::memcpy(bytes.get(), batch.bytes.get(), batch.used);
        batch.bytes = std::move(bytes);
        batch.capacity = capacity;
    }

    void Flush(PartitionHint& hint) {
        const char* in = hint.batch.bytes.get();
        const char* const end = in + hint.batch.used;
        while (in != end) {
            std::uint32_t lengths[2];
            std::memcpy(lengths, in, kLengthBytes);
            in += kLengthBytes;
            const std::string_view symbol(in, lengths[0]);
            const std::string_view extension(in + lengths[0], lengths[1]);
            in += lengths[0] + lengths[1];
            Store(hint, symbol, extension);
        }
        m_held -= hint.batch.used;
        hint.batch.used = 0;
    }

    void Store(PartitionHint& hint, std::string_view symbol, std::string_view extension) {
        SymbolsOfPartition& symbols = hint.partition->second;
        bool made = true;
        if (hint.last && CompareNoCase(symbol, hint.symbol->first) > 0) {
            // After the greatest symbol: the new one is the greatest in turn.
            hint.symbol = Emplace(symbols, symbols.end(), symbol);
        } else {
            const std::size_t before = symbols.size();
            hint.symbol = FindOrInsert(symbols, hint.symbol, symbol);
            hint.last = &*hint.symbol == &*symbols.rbegin();
            made = symbols.size() != before;
        }
        if (made && m_entries) m_entries->Add(hint.number, *hint.symbol);
        AddExtension(hint.symbol->second, extension);
        // The nodes come from the top of the heap, most of them on pages not touched before.
        if (++m_stores % kPrefaultEvery == 0) m_prefault.Ahead(&*hint.symbol);
    }

private:
    // What is known of one partition's entry. Spellings of one partition share it, so that `last`
    // sees every insert into the partition.
    struct PartitionHint {
        SymbolNamesMap::iterator partition;
        SymbolsOfPartition::iterator symbol;  // the end of the partition's map until a symbol is stored
        bool last;                            // whether `symbol` is the partition's greatest symbol
        std::uint32_t number;                 // the partition's number in m_entries
        Batch batch;                          // rows held back
    };
    struct Spelling {
        std::string text;
        std::uint64_t hash;
        PartitionHint* hint;
    };

    PartitionHint& Hint(const char* spelling) {
        std::uint64_t hash = 14695981039346656037ull;
        std::size_t length = 0;
        for (; spelling[length]; ++length)
            hash = (hash ^ static_cast<unsigned char>(spelling[length])) * 1099511628211ull;
        const std::size_t mask = m_table.size() - 1;
        std::size_t i = hash & mask;
        for (; m_table[i]; i = (i + 1) & mask) {
            const Spelling& known = m_spellings[m_table[i] - 1];
            if (known.hash == hash && known.text.size() == length &&
                known.text.compare(0, length, spelling) == 0)
                return *known.hint;
        }
        const std::string_view partition(spelling, length);
        const auto entry = FindOrInsert(m_map, m_map.end(), partition);
        PartitionHint* hint = nullptr;
        const auto shared = m_hints.find(&*entry);
        if (shared != m_hints.end()) {
            hint = shared->second;
        } else {
            // Past the cap a partition's hint lasts one row, and no spelling leads to it.
            hint = m_hints.size() < kMaxRemembered ? &m_hintStore.emplace_back() : &m_spare;
            hint->partition = entry;
            hint->symbol = entry->second.end();
            hint->last = false;
            hint->number = m_entries ? m_entries->Number(*entry) : 0;
            if (hint != &m_spare) m_hints.emplace(&*entry, hint);
        }
        // Spellings are few in a real table; past the cap a new one is looked up every time.
        if (hint == &m_spare || m_spellings.size() >= kMaxRemembered) return *hint;
        m_spellings.push_back({std::string(partition), hash, hint});
        m_table[i] = static_cast<std::uint32_t>(m_spellings.size());
        if (2 * m_spellings.size() > m_table.size()) Grow();
        return *hint;
    }

    void Grow() {
        std::vector<std::uint32_t> table(2 * m_table.size(), 0);
        const std::size_t mask = table.size() - 1;
        for (std::uint32_t k = 0; k < m_spellings.size(); ++k) {
            std::size_t i = m_spellings[k].hash & mask;
            while (table[i]) i = (i + 1) & mask;
            table[i] = k + 1;
        }
        m_table.swap(table);
    }

    static constexpr std::size_t kMaxRemembered = 4096;  // spellings, and partitions
    SymbolNamesMap& m_map;
    SymbolNamesEntries* m_entries;
    std::vector<Spelling> m_spellings;
    std::vector<std::uint32_t> m_table;     // open addressing: position in m_spellings + 1, 0 when free
    std::deque<PartitionHint> m_hintStore;  // a deque keeps the hints in place as it grows
    std::unordered_map<const void*, PartitionHint*> m_hints;  // by partition entry
    PartitionHint m_spare{};
    std::size_t m_held = 0;  // bytes of all batches
    std::size_t m_stores = 0;
    HeapPrefault m_prefault;
};

// Stores the rows of `query` in `map`, skipping rows without a partition. A NULL symbol or extension
// reads as the empty text.
void StoreRows(CppSQLite3Query& query, SymbolNamesMap& map, SymbolNamesEntries* entries) {
    RowStore store(map, entries);
    const char* fields[3];
    try {
        for (; !query.eof(); query.nextRow()) {
            query.fieldTexts(3, fields);
            if (!fields[0]) continue;
            store.Add(fields[0], fields[1] ? fields[1] : "", fields[2] ? fields[2] : "");
        }
    } catch (const CppSQLite3Exception&) {
        // The rows read before the error are stored all the same.
        store.Flush();
        throw;
    }
    store.Flush();
}

}  // namespace

SymbolNamesCacheBuilderSQL::SymbolNamesCacheBuilderSQL(const std::string& databasePath,
                                                       const std::string& table)
    : m_table(table), m_databasePath(databasePath) {}

SymbolNamesCacheBuilderSQL::~SymbolNamesCacheBuilderSQL() = default;

bool SymbolNamesCacheBuilderSQL::Build(std::shared_ptr<SymbolNamesMap> map) const {
    return Fill(std::move(map), nullptr);
}

bool SymbolNamesCacheBuilderSQL::Fill(std::shared_ptr<SymbolNamesMap> map,
                                      SymbolNamesEntries* entries) const {
    SearchPlugin::PerfCounter counter("SymbolNamesCacheBuilderSQL", "Build");
    if (!map) throw std::invalid_argument("SymbolNamesCacheBuilderSQL::Build needs a map");
    const boost::shared_ptr<CppSQLite3DB> db = InitDB(m_databasePath, false);
    std::ostringstream statement;
    statement << "SELECT "
              << "Partition"
              << ", "
              << "Symbol"
              << ", "
              << "Extension"
              << " FROM " << DecorateTable(m_table);
    try {
        if (!db) throw CppSQLite3Exception(0, "no database object");
        CppSQLite3Query query = db->execQuery(statement.str().c_str());
        StoreRows(query, *map, entries);
    } catch (const CppSQLite3Exception& error) {
        // The rows stored before the error stay: a partial list beats none.
        tools::doLog(std::string("SymbolNamesCacheBuilderSQL::Build ") + error.errorMessage(),
                     tools::eLogError);
    }
    return true;
}

}  // namespace FreeFormSearch
