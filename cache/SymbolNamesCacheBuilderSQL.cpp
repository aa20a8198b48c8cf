#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/search/Log.h>

namespace FreeFormSearch {
namespace {

using SearchPlugin::CompareNoCase;

template <typename Map>
typename Map::iterator Emplace(Map& map, typename Map::iterator position, const std::string& key) {
    return map.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple());
}

// Gives the entry of `key` in `map`, inserting one with an empty value when there is none. `near`,
// when not the end, is an entry that `key` is expected to follow closely: keys that arrive in
// ascending order are then found or placed by looking a few entries ahead, without a search of the
// tree.
template <typename Map>
typename Map::iterator FindOrInsert(Map& map, typename Map::iterator near, const std::string& key) {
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
    if (map.empty() || CompareNoCase(key, std::prev(map.end())->first) > 0)
        return Emplace(map, map.end(), key);
    const auto position = map.lower_bound(key);
    if (CompareNoCase(key, position->first) == 0) return position;
    return Emplace(map, position, key);
}

// RowStore adds rows to a map. It remembers, by the exact spelling of a partition, the partition's
// entry and the symbol stored last in it, so that rows need no search of the partitions and symbols
// that arrive in order need none of the symbols, however the rows of partitions interleave.
class RowStore {
public:
    explicit RowStore(SymbolNamesMap& map) : m_map(map) {}

    void Add(const char* partition, const char* symbol, const char* extension) {
        if (!m_current || m_partition != partition) {
            m_partition = partition;
            m_current = Hint(m_partition);
        }
        m_symbol = symbol;
        m_current->symbol = FindOrInsert(m_current->partition->second, m_current->symbol, m_symbol);
        SymbolExtensions& extensions = m_current->symbol->second;
        m_extension = extension;
        // insert, unlike emplace, makes no node for an extension that is there already.
        extensions.insert(extensions.empty() ? extensions.end() : extensions.lower_bound(m_extension),
                          m_extension);
    }

private:
    struct PartitionHint {
        SymbolNamesMap::iterator partition;
        SymbolsOfPartition::iterator symbol;  // the end of the partition's map until a symbol is stored
    };

    PartitionHint* Hint(const std::string& spelling) {
        const auto known = m_hints.find(spelling);
        if (known != m_hints.end()) return &known->second;
        const auto entry = FindOrInsert(m_map, m_map.end(), spelling);
        PartitionHint hint{entry, entry->second.end()};
        // Spellings are few in a real table; past the cap a new one is looked up every time.
        if (m_hints.size() >= kMaxSpellings) {
            m_spare = hint;
            return &m_spare;
        }
        return &m_hints.emplace(spelling, hint).first->second;
    }

    static constexpr std::size_t kMaxSpellings = 4096;
    SymbolNamesMap& m_map;
    std::unordered_map<std::string, PartitionHint> m_hints;
    PartitionHint m_spare;
    PartitionHint* m_current = nullptr;
    std::string m_partition;  // the spelling of the row before
    std::string m_symbol;
    std::string m_extension;
};

// Stores the rows of `query` in `map`, skipping rows without a partition.
void StoreRows(CppSQLite3Query& query, SymbolNamesMap& map) {
    RowStore store(map);
    for (; !query.eof(); query.nextRow()) {
        if (query.fieldIsNull(0)) continue;
        store.Add(query.fieldValue(0), query.fieldValue(1), query.fieldValue(2));
    }
}

}  // namespace

SymbolNamesCacheBuilderSQL::SymbolNamesCacheBuilderSQL(const std::string& databasePath,
                                                       const std::string& table)
    : m_table(table), m_databasePath(databasePath) {}

SymbolNamesCacheBuilderSQL::~SymbolNamesCacheBuilderSQL() = default;

bool SymbolNamesCacheBuilderSQL::Build(std::shared_ptr<SymbolNamesMap> map) const {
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
        StoreRows(query, *map);
    } catch (const CppSQLite3Exception& error) {
        // The rows stored before the error stay: a partial list beats none.
        tools::doLog(std::string("SymbolNamesCacheBuilderSQL::Build ") + error.errorMessage(),
                     tools::eLogError);
    }
    return true;
}

}  // namespace FreeFormSearch
