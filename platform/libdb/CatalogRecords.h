#pragma once

// Private to the platform layer: not installed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <ffsearch/host/libdb/LibraryCatalog.h>

namespace ffsplatform {

// CatalogRecords is a catalog as its reader fills it: the schemes and partitions in id order, then
// the scheme entries one by one. Every store's reader makes one, so that they resolve entries alike.
class CatalogRecords final : public ILibraryCatalog {
public:
    const std::vector<SLibraryScheme>& Schemes() const override { return schemes; }
    const std::vector<SLibraryPartition>& Partitions() const override { return partitions; }

    // AddEntry appends to the scheme `schemeId` (an entry of an unknown scheme is dropped) the
    // partition `partitionId`, or a missing one named `storedId` when no partition has that id.
    // False when the scheme's list outgrows an array. REQUIRES: schemes and partitions are complete.
    bool AddEntry(std::int64_t schemeId, std::optional<std::int64_t> partitionId, const std::string& storedId);

    std::vector<SLibraryScheme> schemes;
    std::vector<SLibraryPartition> partitions;

private:
    std::map<std::int64_t, std::size_t> m_schemeAt, m_partitionAt;
    bool m_indexed = false;
};

}  // namespace ffsplatform
