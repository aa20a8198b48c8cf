#pragma once

#include <memory>
#include <string>

#include <ffsearch/cache/ISymbolNamesCache.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/search/SQLStaticTools.h>

namespace FreeFormSearch {

class SymbolNamesCache;
class SymbolNamesEntries;

/// SymbolNamesCacheBuilderSQL fills a symbol names map from the columns "Partition", "Symbol" and
/// "Extension" of one table of the host's search database, with one SELECT per Build. It holds no
/// database between calls and changes nothing of its own in Build, so one builder may serve several
/// threads, each filling its own map.
class FFS_EXPORT SymbolNamesCacheBuilderSQL : public ISymbolNamesCacheBuilder,
                                              public SearchPlugin::SQLStaticTools {
public:
    /// Makes a builder that reads table `table` of the search database file `databasePath`.
    SymbolNamesCacheBuilderSQL(const std::string& databasePath, const std::string& table);
    /// Copies read the same table of the same file.
    SymbolNamesCacheBuilderSQL(const SymbolNamesCacheBuilderSQL&) = default;
    /// Takes the file and table of `other`.
    SymbolNamesCacheBuilderSQL& operator=(const SymbolNamesCacheBuilderSQL&) = default;
    ~SymbolNamesCacheBuilderSQL() override;

    /// Build adds every row of the table with a partition to `*map`. True in every case it handles,
    /// database errors included: those end the reading with one log line and keep the rows read.
    bool Build(std::shared_ptr<SymbolNamesMap> map) const override;

private:
    friend class SymbolNamesCache;
    /// Fill is Build that also hands each symbol entry it makes to `entries`, when not null.
    bool Fill(std::shared_ptr<SymbolNamesMap> map, SymbolNamesEntries* entries) const;

    std::string m_table;
    std::string m_databasePath;
};

}  // namespace FreeFormSearch
