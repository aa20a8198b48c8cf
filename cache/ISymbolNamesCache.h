#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ffsearch/cache/SymbolNamesMap.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// ISymbolNamesCacheBuilder fills a symbol names map from a source of its own. The cache calls it
/// with its process-wide mutex held and publishes the map only after Build returns.
class FFS_EXPORT ISymbolNamesCacheBuilder {
public:
    virtual ~ISymbolNamesCacheBuilder() = default;
    /// Build fills `map` and reports success. REQUIRES: `map` is not empty.
    virtual bool Build(std::shared_ptr<SymbolNamesMap> map) const = 0;
};

/// ISymbolNamesCacheSaver hands a symbol names map to the host; this system has no implementation.
class FFS_EXPORT ISymbolNamesCacheSaver {
public:
    /// Reserved keeps the first slot of the host's table of virtual operations; never called here.
    virtual void Reserved() {}
    /// Save writes `map` in the saver's own form; what `out` receives and the result are the saver's.
    virtual bool Save(std::shared_ptr<SymbolNamesMap> map, std::string& out) = 0;
    virtual ~ISymbolNamesCacheSaver() = default;
};

/// SymbolFilter is asked (partition, symbol, extension) for each symbol file and tells whether to
/// take it.
using SymbolFilter = std::function<bool(const std::string&, const std::string&, const std::string&)>;

/// ISymbolNamesCache tells under which full names (partition ":" symbol extension) symbols exist.
/// SymbolNamesCache gives the contract of each operation.
class FFS_EXPORT ISymbolNamesCache {
public:
    virtual ~ISymbolNamesCache() = default;
    /// Build binds the cache to the map stored under `key`, building it with `builder` when there is
    /// none.
    virtual bool Build(const std::shared_ptr<ISymbolNamesCacheBuilder>& builder, const std::string& key) = 0;
    /// Save hands the cache's map to `saver` and gives its result.
    virtual bool Save(const std::shared_ptr<ISymbolNamesCacheSaver>& saver, std::string& out) const = 0;
    /// GetSymbols(filter) gives the full names of the entries that `filter` accepts.
    virtual std::vector<std::string> GetSymbols(SymbolFilter& filter) const = 0;
    /// GetSymbols(name) gives the full names that the symbol reference `name` names.
    virtual std::vector<std::string> GetSymbols(std::string name) const = 0;
};

}  // namespace FreeFormSearch
