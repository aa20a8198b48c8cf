#include <new>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/cache/SymbolNamesIndex.h>
#include <ffsearch/host/PerfCounter.h>

namespace FreeFormSearch {

namespace {

// NeverDestroyed holds a T in static storage, made when the module loads and never destroyed, so
// that nothing runs at exit; what the T holds stays reachable from the storage until then, so leak
// checkers do not count it.
template <typename T>
class NeverDestroyed {
public:
    NeverDestroyed() { ::new (static_cast<void*>(m_storage)) T(); }
    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

NeverDestroyed<std::map<std::string, std::shared_ptr<SymbolNamesMap>>> g_table;
NeverDestroyed<std::map<std::string, std::shared_ptr<const SymbolNamesIndex>>> g_indexes;

}  // namespace

std::mutex SymbolNamesCache::s_access;
std::map<std::string, std::shared_ptr<SymbolNamesMap>>& SymbolNamesCache::s_globalCache = g_table.Get();
std::map<std::string, std::shared_ptr<const SymbolNamesIndex>>& SymbolNamesCache::s_indexes = g_indexes.Get();

namespace {

std::string FullName(const std::string& partition, const std::string& symbol, const std::string& extension) {
    std::string name;
    name.reserve(partition.size() + 1 + symbol.size() + extension.size());
    name += partition;
    name += ':';
    name += symbol;
    name += extension;
    return name;
}

// Appends the full names of `symbol` of `partition`: the one with `extension`, or all when it is empty.
void AppendMatches(const std::string& partition, const SymbolsOfPartition::value_type& symbol,
                   const std::string& extension, std::vector<std::string>& result) {
    if (extension.empty()) {
        for (const std::string& stored : symbol.second)
            result.push_back(FullName(partition, symbol.first, stored));
        return;
    }
    const auto found = symbol.second.find(extension);
    if (found != symbol.second.end()) result.push_back(FullName(partition, symbol.first, *found));
}

}  // namespace

bool SymbolNamesCache::Build(const std::shared_ptr<ISymbolNamesCacheBuilder>& builder,
                             const std::string& key) {
    std::lock_guard<std::mutex> lock(s_access);
    SearchPlugin::PerfCounter counter("SymbolNamesCache", "Build");
    const auto stored = s_globalCache.find(key);
    if (stored != s_globalCache.end()) {
        m_cache = stored->second;
        m_index = IndexOf(key, m_cache);
        return true;
    }
    if (!builder) throw std::invalid_argument("SymbolNamesCache::Build needs a builder");
    m_index.reset();
    m_cache = std::make_shared<SymbolNamesMap>();
    bool built = false;
    // The SQL builder itself, not a class derived from it that may fill the map its own way, collects
    // the index entries while it stores the rows.
    const ISymbolNamesCacheBuilder& given = *builder;
    const auto* sql = typeid(given) == typeid(SymbolNamesCacheBuilderSQL)
                          ? static_cast<const SymbolNamesCacheBuilderSQL*>(builder.get())
                          : nullptr;
    SymbolNamesEntries entries;
    try {
        built = sql ? sql->Fill(m_cache, &entries) : builder->Build(m_cache);
    } catch (...) {
        // The object answers from what was filled; when even the index cannot be made, as if empty.
        try {
            m_index = std::make_shared<const SymbolNamesIndex>(m_cache);
        } catch (...) {
        }
        throw;
    }
    // Stored whatever the builder reported, so that a key is read from its source at most once.
    s_globalCache.emplace(key, m_cache);
    if (sql) s_indexes[key] = std::make_shared<const SymbolNamesIndex>(m_cache, std::move(entries));
    m_index = IndexOf(key, m_cache);
    return built;
}

std::shared_ptr<const SymbolNamesIndex> SymbolNamesCache::IndexOf(
    const std::string& key, const std::shared_ptr<SymbolNamesMap>& map) {
    auto& index = s_indexes[key];
    if (!index || index->Map() != map) index = std::make_shared<const SymbolNamesIndex>(map);
    return index;
}

bool SymbolNamesCache::Save(const std::shared_ptr<ISymbolNamesCacheSaver>& saver, std::string& out) const {
    SearchPlugin::PerfCounter counter("SymbolNamesCache", "Save");
    if (!saver) throw std::invalid_argument("SymbolNamesCache::Save needs a saver");
    return saver->Save(m_cache ? m_cache : std::make_shared<SymbolNamesMap>(), out);
}

std::vector<std::string> SymbolNamesCache::GetSymbols(SymbolFilter& filter) const {
    SearchPlugin::PerfCounter counter("SymbolNamesCache", "GetSymbolsCallBack");
    std::vector<std::string> result;
    if (!m_cache) return result;
    for (const auto& partition : *m_cache)
        for (const auto& symbol : partition.second)
            for (const std::string& extension : symbol.second)
                if (filter(partition.first, symbol.first, extension))
                    result.push_back(FullName(partition.first, symbol.first, extension));
    return result;
}

std::vector<std::string> SymbolNamesCache::GetSymbols(std::string name) const {
    SearchPlugin::PerfCounter counter("SymbolNamesCache", "GetSymbols");
    std::vector<std::string> result;
    if (name.empty() || !m_index) return result;

    // "[partition:]symbol[.extension]": the first colon ends the partition, the last dot starts the
    // extension, which keeps its dot.
    std::string_view symbol(name);
    std::string_view partition;
    const size_t colon = symbol.find(':');
    if (colon != std::string_view::npos) {
        partition = symbol.substr(0, colon);
        symbol.remove_prefix(colon + 1);
    }
    std::string extension;
    const size_t dot = symbol.rfind('.');
    if (dot != std::string_view::npos) {
        extension = symbol.substr(dot);
        symbol = symbol.substr(0, dot);
    }

    std::size_t position = SymbolNamesIndex::kAnyPartition;
    if (!partition.empty()) {
        position = m_index->FindPartition(partition);
        if (position == SymbolNamesIndex::kAnyPartition) return result;
    }
    m_index->ForEach(
        symbol, position,
        [&](const SymbolNamesMap::value_type& part, const SymbolsOfPartition::value_type& found) {
            AppendMatches(part.first, found, extension, result);
        });
    return result;
}

void SymbolNamesCache::PurgeCache(const std::string& key) {
    // Freed after the mutex is let go.
    std::shared_ptr<SymbolNamesMap> released;
    std::shared_ptr<const SymbolNamesIndex> releasedIndex;
    std::lock_guard<std::mutex> lock(s_access);
    const auto index = s_indexes.find(key);
    if (index != s_indexes.end()) {
        releasedIndex = std::move(index->second);
        s_indexes.erase(index);
    }
    const auto stored = s_globalCache.find(key);
    if (stored == s_globalCache.end()) return;
    released = std::move(stored->second);
    s_globalCache.erase(stored);
}

void SymbolNamesCache::PurgeCache() {
    // Freed after the mutex is let go.
    std::map<std::string, std::shared_ptr<SymbolNamesMap>> released;
    std::map<std::string, std::shared_ptr<const SymbolNamesIndex>> releasedIndexes;
    std::lock_guard<std::mutex> lock(s_access);
    released.swap(s_globalCache);
    releasedIndexes.swap(s_indexes);
}

}  // namespace FreeFormSearch
