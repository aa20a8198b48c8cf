#include <stdexcept>
#include <utility>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/PerfCounter.h>

namespace FreeFormSearch {

// The mutex is constructed before the table and so destroyed after it.
std::mutex SymbolNamesCache::s_access;
std::map<std::string, std::shared_ptr<SymbolNamesMap>> SymbolNamesCache::s_globalCache;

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
        return true;
    }
    if (!builder) throw std::invalid_argument("SymbolNamesCache::Build needs a builder");
    m_cache = std::make_shared<SymbolNamesMap>();
    const bool built = builder->Build(m_cache);
    // Stored whatever the builder reported, so that a key is read from its source at most once.
    s_globalCache.emplace(key, m_cache);
    return built;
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
    if (name.empty() || !m_cache) return result;

    // "[partition:]symbol[.extension]": the first colon ends the partition, the last dot starts the
    // extension, which keeps its dot.
    std::string partition;
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        partition = name.substr(0, colon);
        name.erase(0, colon + 1);
    }
    std::string extension;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    const std::string& symbol = name;

    if (!partition.empty()) {
        const auto part = m_cache->find(partition);
        if (part == m_cache->end()) return result;
        const auto found = part->second.find(symbol);
        if (found != part->second.end()) AppendMatches(part->first, *found, extension, result);
        return result;
    }
    for (const auto& part : *m_cache) {
        const auto found = part.second.find(symbol);
        if (found != part.second.end()) AppendMatches(part.first, *found, extension, result);
    }
    return result;
}

void SymbolNamesCache::PurgeCache(const std::string& key) {
    std::shared_ptr<SymbolNamesMap> released;  // freed after the mutex is let go
    std::lock_guard<std::mutex> lock(s_access);
    const auto stored = s_globalCache.find(key);
    if (stored == s_globalCache.end()) return;
    released = std::move(stored->second);
    s_globalCache.erase(stored);
}

void SymbolNamesCache::PurgeCache() {
    std::map<std::string, std::shared_ptr<SymbolNamesMap>> released;  // freed after the mutex is let go
    std::lock_guard<std::mutex> lock(s_access);
    released.swap(s_globalCache);
}

}  // namespace FreeFormSearch
