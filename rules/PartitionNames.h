#pragma once

#include <string>

#include <ffsearch/host/Export.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>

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

}  // namespace Utils
}  // namespace FreeFormSearch
