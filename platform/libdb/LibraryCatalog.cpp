/*
 * Answers name lookups over a library's schemes and partitions, and links the two while the
 * records are built. AddEntry turns stored ids into positions in the partition and scheme vectors,
 * so each side refers to the other by index and those vectors must keep their order afterwards.
 * The lookups return pointers into the catalog's own records, so a caller holds the shared_ptr
 * from GetLibraryCatalog for as long as it uses them.
 */
#include <ffsearch/host/libdb/LibraryCatalog.h>

#include <boost/filesystem/operations.hpp>

#include "platform/libdb/CLibServerImpl.h"
#include "platform/libdb/CatalogRecords.h"
#include "platform/libdb/ServerLibrary.h"
#include "platform/libdb/SqliteStatement.h"
#include <ffsearch/host/libdb/LibraryFormat.h>

ILibraryCatalog::~ILibraryCatalog() = default;

namespace LibraryCatalog {
namespace {

// EqualsAsciiNoCase compares as SQLite's NOCASE collation does: ASCII letters fold, nothing else.
bool EqualsAsciiNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const SLibraryScheme* FindScheme(const ILibraryCatalog& catalog, const std::string& name) {
    for (const SLibraryScheme& scheme : catalog.Schemes())
        if (scheme.named && EqualsAsciiNoCase(scheme.name, name)) return &scheme;
    return nullptr;
}

const SLibraryScheme* DefaultScheme(const ILibraryCatalog& catalog) {
    for (const SLibraryScheme& scheme : catalog.Schemes())
        if (scheme.isDefault) return &scheme;
    return nullptr;
}

std::vector<const SLibraryPartition*> Listed(const ILibraryCatalog& catalog, const SLibraryScheme& scheme,
                                             std::int32_t kind) {
    std::vector<const SLibraryPartition*> listed;
    const bool parts = kind == LibraryFormat::kPartsPartition;
    // A kind other than parts or symbols gives an empty list, not an error.
    if (!parts && kind != LibraryFormat::kSymbolPartition) return listed;
    const std::vector<SLibraryPartition>& partitions = catalog.Partitions();
    for (const std::size_t entry : scheme.entries) {
        // kMissing is a marker, not an index: it must be skipped before partitions is subscripted.
        if (entry == SLibraryScheme::kMissing) continue;
        const SLibraryPartition& partition = partitions[entry];
        if (parts ? partition.isParts : partition.isSymbols) listed.push_back(&partition);
    }
    return listed;
}

const SLibraryPartition* FindPartsPartition(const ILibraryCatalog& catalog, const std::string& name) {
    const SLibraryPartition* found = nullptr;
    for (const SLibraryPartition& partition : catalog.Partitions()) {
        if (!partition.isParts || !partition.named || !EqualsAsciiNoCase(partition.name, name)) continue;
        // An exact spelling wins at once, even after a case-folded match: with "CAPS" before
        // "Caps", asking for "Caps" gives the second, "caps" the first.
        if (partition.name == name) return &partition;
        if (found == nullptr) found = &partition;
    }
    return found;
}

bool PartsDatabaseExists(const std::string& file) {
    std::string location, schema;
    // A name that splits as a server's counts as existing without a look at the disk or the
    // server.
    if (ffsplatform::SplitServerPartsDatabaseName(file, &location, &schema)) return true;
    boost::system::error_code error;
    return boost::filesystem::exists(boost::filesystem::path(file), error) && !error;
}

}  // namespace LibraryCatalog

std::shared_ptr<const ILibraryCatalog> GetLibraryCatalog(const CLibServer& server) {
    const CLibServer::Impl* library = server.GetImpl();
    return library != nullptr ? library->catalog : nullptr;
}

namespace ffsplatform {

bool CatalogRecords::AddEntry(std::int64_t schemeId, std::optional<std::int64_t> partitionId,
                              const std::string& storedId) {
    // The id maps are built once, at the first call, so schemes and partitions must be complete by
    // then; a record added later would not be found.
    if (!m_indexed) {
        for (std::size_t i = 0; i < schemes.size(); ++i) m_schemeAt.emplace(schemes[i].id, i);
        for (std::size_t i = 0; i < partitions.size(); ++i) m_partitionAt.emplace(partitions[i].id, i);
        m_indexed = true;
    }
    const auto scheme = m_schemeAt.find(schemeId);
    // An entry of an unknown scheme is dropped and still counts as success; false means only that
    // the scheme's entries are full.
    if (scheme == m_schemeAt.end()) return true;
    SLibraryScheme& record = schemes[scheme->second];
    if (!FitsArray(record.entries.size())) return false;
    const auto partition = partitionId ? m_partitionAt.find(*partitionId) : m_partitionAt.end();
    if (partition == m_partitionAt.end()) {
        record.entries.push_back(SLibraryScheme::kMissing);
        record.missingIds.push_back(storedId);
    } else {
        record.entries.push_back(partition->second);
        std::vector<std::size_t>& listing = partitions[partition->second].schemes;
        // Comparing with the last item alone prevents repeats only while entries arrive grouped by
        // scheme: schemes 0, 0, 1 leave {0, 1}, but 0, 1, 0 would leave {0, 1, 0}.
        if (listing.empty() || listing.back() != scheme->second) listing.push_back(scheme->second);
    }
    return true;
}

}  // namespace ffsplatform
