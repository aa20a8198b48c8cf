#pragma once

/// \file
/// The library catalog: the schemes and partitions of a central library as records, whatever its
/// store, and the questions the library database interfaces answer from them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ffsearch/host/PlatformApi.h>

class CLibServer;

/// SLibraryPartition is one partition of a central library as its store records it.
struct SLibraryPartition {
    /// The partition's key in the store; records come in ascending id order.
    std::int64_t id = 0;
    /// The bare partition name, by which GetFullPartitionName looks a parts partition up.
    std::string name;
    /// False when the store records no name; the partition then matches no name.
    bool named = true;
    /// Whether the kind is LibraryFormat::kPartsPartition.
    bool isParts = false;
    /// Whether the kind is LibraryFormat::kSymbolPartition. Neither flag: a kind the system does not
    /// know, which no provider shows.
    bool isSymbols = false;
    /// The kind as stored, as text, to name an unknown kind.
    std::string kindText;
    /// The name under which a scheme lists the partition (it may carry a directory and ".pdb").
    std::string listedName;
    /// Where the partition's parts database is, as CPartsDBPI::Init takes it (for the file store a
    /// path, resolved against the library's folder); empty when the store records none or an
    /// unusable one.
    std::string file;
    /// The parts database file as the store holds it, unresolved.
    std::string storedFile;
    /// The schemes that list the partition, as indexes into ILibraryCatalog::Schemes(), in scheme
    /// order, each once.
    std::vector<std::size_t> schemes;
};

/// SLibraryScheme is one search scheme and the partitions it lists.
struct SLibraryScheme {
    /// The entry of a scheme that names a partition the store does not have.
    static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
    /// The scheme's key in the store; records come in ascending id order.
    std::int64_t id = 0;
    /// The scheme's name.
    std::string name;
    /// False when the store records no name; the scheme then matches no name.
    bool named = true;
    /// Whether the scheme is marked as the default one (more than one may be).
    bool isDefault = false;
    /// The partitions the scheme lists, in its order, as indexes into ILibraryCatalog::Partitions(),
    /// or kMissing for an entry that names no partition.
    std::vector<std::size_t> entries;
    /// The partition ids, as text, of the kMissing entries, in order.
    std::vector<std::string> missingIds;
};

/// ILibraryCatalog is what a central library holds about its schemes and partitions, read once
/// from its store when the library opens and not changed after. The store may be a file or a
/// server; nothing here assumes which. Immutable, so any thread may read it.
class FFS_PLATFORM_API ILibraryCatalog {
public:
    virtual ~ILibraryCatalog();

    /// Schemes gives the search schemes in the store's order (ascending id).
    virtual const std::vector<SLibraryScheme>& Schemes() const = 0;
    /// Partitions gives every partition in the store's order (ascending id), listed or not.
    virtual const std::vector<SLibraryPartition>& Partitions() const = 0;
};

/// The questions that the library database interfaces answer, asked of a catalog; CLibSchemePartition
/// answers through them, so every reader of the catalog follows one set of rules. Names compare
/// ignoring ASCII letter case.
namespace LibraryCatalog {

/// FindScheme gives the scheme named `name` (the first by id), or null.
FFS_PLATFORM_API const SLibraryScheme* FindScheme(const ILibraryCatalog& catalog, const std::string& name);
/// DefaultScheme gives the first scheme marked as the default, or null.
FFS_PLATFORM_API const SLibraryScheme* DefaultScheme(const ILibraryCatalog& catalog);
/// Listed gives the partitions of `scheme` of the kind `kind`, in the scheme's order; a kind other
/// than the two known ones lists nothing.
FFS_PLATFORM_API std::vector<const SLibraryPartition*> Listed(const ILibraryCatalog& catalog,
                                                              const SLibraryScheme& scheme,
                                                              std::int32_t kind);
/// FindPartsPartition gives the parts partition named `name`: one with exactly that name before
/// one that differs in letter case, the first by id among equals; null when there is none.
FFS_PLATFORM_API const SLibraryPartition* FindPartsPartition(const ILibraryCatalog& catalog,
                                                             const std::string& name);

/// PartsDatabaseExists tells whether the parts database at `file` (a partition's `file`) is there:
/// for a library file, whether anything exists at the path; for a library on a server, whether the
/// name has the form of a parts database there (the catalog names only schemas that it found).
FFS_PLATFORM_API bool PartsDatabaseExists(const std::string& file);

}  // namespace LibraryCatalog

/// GetLibraryCatalog gives the catalog of the library open on `server` (shared: it stays valid after
/// the server loads another library or goes), or null when no library is open.
FFS_PLATFORM_API std::shared_ptr<const ILibraryCatalog> GetLibraryCatalog(const CLibServer& server);
