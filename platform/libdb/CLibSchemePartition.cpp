/*
 * Answers scheme and partition queries from the catalog that the server's library read at load.
 * Each method fetches that catalog anew, checks its arguments, looks up the entry and only then
 * writes the output. A return of 1 means failure with the output untouched, 0 success.
 */
#include "platform/libdb/CLibServerImpl.h"
#include <ffsearch/host/libdb/CLibSchemePartition.h>

namespace {

// The pointer is borrowed: a later Load may free the catalog, so use it within one call.
const ILibraryCatalog* CatalogOf(CLibServer* server) {
    const CLibServer::Impl* library = server != nullptr ? server->GetImpl() : nullptr;
    return library != nullptr ? library->catalog.get() : nullptr;
}

}  // namespace

CLibSchemePartition::CLibSchemePartition(CLibServer* server) : m_server(server) {}

CLibSchemePartition::~CLibSchemePartition() = default;

long CLibSchemePartition::GetSchemePartitionListByType(const char* scheme, CStringArray* partitions) {
    const ILibraryCatalog* catalog = CatalogOf(m_server);
    if (catalog == nullptr || scheme == nullptr || partitions == nullptr) return 1;
    const SLibraryScheme* found = LibraryCatalog::FindScheme(*catalog, scheme);
    if (found == nullptr) return 1;
    const std::vector<const SLibraryPartition*> listed =
        LibraryCatalog::Listed(*catalog, *found, m_partitionType);
    // Names are appended to those already there, so the sum must fit: 3 present and 2 listed
    // checks 5. Testing before the first Add avoids a partial list.
    if (!ffsplatform::FitsArray(static_cast<size_t>(partitions->GetSize()) + listed.size())) return 1;
    for (const SLibraryPartition* partition : listed) partitions->Add(CString(partition->listedName));
    return 0;
}

long CLibSchemePartition::GetFullPartitionName(const char* name, CString* fullPath) {
    const ILibraryCatalog* catalog = CatalogOf(m_server);
    if (catalog == nullptr || name == nullptr || fullPath == nullptr) return 1;
    const SLibraryPartition* partition = LibraryCatalog::FindPartsPartition(*catalog, name);
    // A partition without a file fails like an unknown name.
    if (partition == nullptr || partition->file.empty()) return 1;
    *fullPath = partition->file;
    return 0;
}

long CLibSchemePartition::GetDefaultSearchSchemeName(CString* name) {
    const ILibraryCatalog* catalog = CatalogOf(m_server);
    if (catalog == nullptr || name == nullptr) return 1;
    const SLibraryScheme* scheme = LibraryCatalog::DefaultScheme(*catalog);
    // Having no default scheme is still success, with an empty name.
    if (scheme != nullptr)
        *name = scheme->name;
    else
        name->Empty();
    return 0;
}
