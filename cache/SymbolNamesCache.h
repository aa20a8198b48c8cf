#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ffsearch/cache/ISymbolNamesCache.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

class SymbolNamesIndex;

/// SymbolNamesCache binds to the symbol names map stored under a key in a process-wide table,
/// building the map once per key. Copies share the map. Build and PurgeCache are serialised by one
/// process-wide mutex, held while a builder runs; built maps are never changed and are read without
/// locking. Each built map has an index beside it, made once under the mutex, that finds a symbol in
/// all partitions at once. REQUIRES: Build on an object does not overlap its readers; GetSymbols and
/// Save come after a Build (before one, the object answers as if its map were empty); neither a
/// builder after its Build nor a saver changes a map.
class FFS_EXPORT SymbolNamesCache : public ISymbolNamesCache {
public:
    /// Makes an object bound to no map.
    SymbolNamesCache() = default;
    /// Copies share the map of the original.
    SymbolNamesCache(const SymbolNamesCache&) = default;
    /// Shares the map of `other`.
    SymbolNamesCache& operator=(const SymbolNamesCache&) = default;
    ~SymbolNamesCache() override = default;

    /// Build binds to the map under `key`: true when one was there, else the builder's result after
    /// building a new map, which is stored under `key` whatever the result (not when the builder
    /// throws). REQUIRES: `builder` is not empty.
    bool Build(const std::shared_ptr<ISymbolNamesCacheBuilder>& builder, const std::string& key) override;
    /// Save gives what the saver's Save gives for this object's map. REQUIRES: `saver` not empty.
    bool Save(const std::shared_ptr<ISymbolNamesCacheSaver>& saver, std::string& out) const override;
    /// GetSymbols(filter) gives the full names of every (partition, symbol, extension) accepted.
    std::vector<std::string> GetSymbols(SymbolFilter& filter) const override;
    /// GetSymbols(name) gives the full names matching "[partition:]symbol[.extension]".
    std::vector<std::string> GetSymbols(std::string name) const override;

    /// PurgeCache(key) drops the table's entry under `key` (exact case), PurgeCache() every entry.
    /// Objects bound to a dropped map keep answering from it; the next Build of the key builds anew.
    static void PurgeCache(const std::string& key);
    /// PurgeCache() drops every entry of the table.
    static void PurgeCache();

protected:
    /// s_globalCache is the process-wide table, guarded by s_access. It is never destroyed: at exit
    /// the maps are left to the system instead of being freed node by node; PurgeCache frees them,
    /// and a host that unloads the plug-in while it goes on should purge first.
    static std::map<std::string, std::shared_ptr<SymbolNamesMap>>& s_globalCache;
    /// s_access serialises Build and PurgeCache across the process.
    static std::mutex s_access;

private:
    /// IndexOf gives the index of the map stored under `key`, making it when there is none yet.
    /// REQUIRES: s_access is held.
    static std::shared_ptr<const SymbolNamesIndex> IndexOf(const std::string& key,
                                                           const std::shared_ptr<SymbolNamesMap>& map);

    /// The index of each stored map, guarded by s_access; never destroyed, as the table.
    static std::map<std::string, std::shared_ptr<const SymbolNamesIndex>>& s_indexes;

    std::shared_ptr<SymbolNamesMap> m_cache;
    std::shared_ptr<const SymbolNamesIndex> m_index;  ///< of m_cache
};

}  // namespace FreeFormSearch
