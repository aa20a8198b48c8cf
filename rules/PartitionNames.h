#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ffsearch/host/Export.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>

namespace FreeFormSearch {
/// Utils holds the normalisation of partition and search scheme names.
namespace Utils {

/// CheckSearchSchemeName gives the scheme name to list partitions of: `schemeName` itself, or, when
/// it is empty or "(Default)" in any letter case, the library's default scheme ("(Default)" when the
/// library has none). REQUIRES: `partition` is made on an open server and not shared during the call.
FFS_EXPORT std::string CheckSearchSchemeName(CLibSchemePartition& partition, const std::string& schemeName);

/// FixPartitionName keeps the text after the last backslash or slash of `name`.
FFS_EXPORT void FixPartitionName(std::string& name);

/// FixPDBPartitionName applies FixPartitionName, then removes one ".pdb" ending in any letter case.
FFS_EXPORT void FixPDBPartitionName(std::string& name);

/// SDataSourcePartition is a partition that a scheme lists, under the name that a provider registers
/// it by, and for a parts partition the file that GetFullPartitionName gives for that name (empty
/// when there is none).
struct SDataSourcePartition {
    /// The data source name: the listed name normalised.
    std::string name;
    /// The parts database file found for `name`; empty for a symbol partition or when none is.
    std::string file;
    /// The listed partition itself, in the catalog.
    const SLibraryPartition* record = nullptr;
};

/// FindSearchScheme gives the scheme of `catalog` that `schemeName` names, resolved as
/// CheckSearchSchemeName and GetSchemePartitionListByType resolve it; null when there is none.
FFS_EXPORT const SLibraryScheme* FindSearchScheme(const ILibraryCatalog& catalog,
                                                  const std::string& schemeName);

/// DataSourcePartitions gives the partitions of `kind` (LibraryFormat::kPartsPartition or
/// kSymbolPartition) that `scheme` lists, in its order, named as the providers register them
/// (FixPDBPartitionName or FixPartitionName); the system partition is left out, a name listed twice
/// is given twice. Empty for a null `scheme`.
FFS_EXPORT std::vector<SDataSourcePartition> DataSourcePartitions(const ILibraryCatalog& catalog,
                                                                  const SLibraryScheme* scheme,
                                                                  std::int32_t kind);

}  // namespace Utils
}  // namespace FreeFormSearch
