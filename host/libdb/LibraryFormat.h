#pragma once

#include <cstdint>

/// LibraryFormat holds the facts of the central library's format that its reader, its providers and
/// its checker share: the partition kinds, the partition that is never searched, the names of the
/// files and folders beside a library, and the statements that read the library's catalog. Nothing
/// else lives here.
namespace LibraryFormat {

/// The kind (lib_partitions.type) of a parts-database partition, and the m_partitionType with which
/// CLibSchemePartition lists them.
constexpr std::int32_t kPartsPartition = 7;
/// The kind of a symbol partition.
constexpr std::int32_t kSymbolPartition = 13;

/// The library's own system partition: a partition whose normalised name is exactly this (letter
/// case counts) is never a data source.
constexpr const char* kSystemPartition = "HOLMARQSYS";

/// The ending of a parts database file that a listed parts partition name may carry.
constexpr const char* kPartsDatabaseExtension = ".pdb";
/// The folder beside the library file that holds one folder of symbol files per symbol partition.
constexpr const char* kSymbolLibsFolder = "SymbolLibs";

/// The format marker of a central library file: lib_format(kind, version).
constexpr const char* kLibraryMarkerSql = "SELECT version FROM lib_format WHERE kind = 'central-library'";
/// The version of the format that the marker must name.
constexpr int kLibraryVersion = 1;

/// The search schemes, in id order: id, name, whether it is marked as the default.
constexpr const char* kSchemesSql = "SELECT id, name, is_default <> 0 FROM lib_schemes ORDER BY id";
/// The partitions, in id order: id, name, type, listed_name, file, and whether the type is the parts
/// kind (?1) or the symbol kind (?2), compared as the file's declared column types compare them.
constexpr const char* kPartitionsSql =
    "SELECT id, name, type, listed_name, file, type = ?1, type = ?2 FROM lib_partitions ORDER BY id";
/// The partition listing: each scheme's entries in position order, as scheme id, the partition id
/// that the entry names, and that partition's id (NULL when no partition has it).
constexpr const char* kSchemePartitionsSql =
    "SELECT s.id, sp.partition_id, p.id FROM lib_scheme_partitions sp "
    "JOIN lib_schemes s ON s.id = sp.scheme_id LEFT JOIN lib_partitions p ON p.id = sp.partition_id "
    "ORDER BY s.id, sp.position";

}  // namespace LibraryFormat
