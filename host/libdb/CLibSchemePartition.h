#pragma once

#include <cstdint>

#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

/// CLibSchemePartition answers questions about the search schemes and partitions of the library
/// open on its server, from the catalog that the server read when it loaded the library (see
/// LibraryCatalog.h). m_partitionType selects the partitions that GetSchemePartitionListByType
/// lists: LibraryFormat::kPartsPartition (7) parts-database partitions, kSymbolPartition (13) symbol
/// partitions. Results: 0 on success.
class FFS_PLATFORM_API CLibSchemePartition {
public:
    /// Makes a scheme partition object on `server` (borrowed; it must outlive the object).
    explicit CLibSchemePartition(CLibServer* server);
    ~CLibSchemePartition();
    CLibSchemePartition(const CLibSchemePartition&) = delete;
    CLibSchemePartition& operator=(const CLibSchemePartition&) = delete;

    /// The partition type that GetSchemePartitionListByType lists: 7 or 13.
    std::int32_t m_partitionType = 0;

    /// GetSchemePartitionListByType appends the listed names of the partitions of `scheme` whose type
    /// is m_partitionType, in the library's order. Non-zero for an unknown scheme or a closed library.
    long GetSchemePartitionListByType(const char* scheme, CStringArray* partitions);
    /// GetFullPartitionName gives the path of the parts database file of the partition `name`.
    long GetFullPartitionName(const char* name, CString* fullPath);
    /// GetDefaultSearchSchemeName gives the default scheme's name; empty when there is none.
    long GetDefaultSearchSchemeName(CString* name);

private:
    CLibServer* m_server;
};
