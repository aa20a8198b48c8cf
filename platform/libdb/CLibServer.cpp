#include <boost/filesystem/path.hpp>

#include "platform/libdb/CLibServerImpl.h"
#include <ffsearch/host/libdb/CLibServer.h>

namespace {

// Gives true when the file's marker names a central library of the version read here.
bool HasLibraryMarker(sqlite3* db) {
    ffsplatform::SqliteStatement marker;
    if (!marker.Prepare(db, "SELECT version FROM lib_format WHERE kind = 'central-library'")) return false;
    if (!marker.Start({}) || marker.Step() != ffsplatform::SqliteStatement::EStep::Row) return false;
    return marker.Int(0) == 1;
}

// The library part queries walk their tables in part number order from the part asked for, so that
// a search in that order reads each table once. Part numbers compare exactly.
const char* const kPartSql =
    "SELECT part_number, label, name, type, description, timestamp FROM lib_parts "
    "WHERE part_number >= ?1 COLLATE BINARY ORDER BY part_number COLLATE BINARY";
const char* const kCellsSql =
    "SELECT part_number, cell FROM lib_part_cells WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kSymbolsSql =
    "SELECT part_number, symbol FROM lib_part_symbols WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kModelsSql =
    "SELECT part_number, model FROM lib_part_models WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kBlocksSql =
    "SELECT part_number, block FROM lib_part_reuse_blocks WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";

}  // namespace

bool CLibServer::Impl::Open(const char* libraryFile) {
    db = ffsplatform::OpenLibraryConnection(libraryFile);
    if (!db || !HasLibraryMarker(db.get())) return false;
    folder = boost::filesystem::path(libraryFile).parent_path().string();
    snapshot = std::make_shared<ffsplatform::ReadSnapshot>(db);
    sqlite3* handle = db.get();
    // The collations are spelt out so that the matching rules hold whatever a file declares.
    return findScheme.Prepare(
               handle, "SELECT id FROM lib_schemes WHERE name = ?1 COLLATE NOCASE ORDER BY id LIMIT 1") &&
           listPartitions.Prepare(handle,
                                  "SELECT p.listed_name FROM lib_scheme_partitions sp "
                                  "JOIN lib_partitions p ON p.id = sp.partition_id "
                                  "WHERE sp.scheme_id = ?1 AND p.type = ?2 ORDER BY sp.position") &&
           // An exact name wins over one that differs only in letter case.
           findPartitionFile.Prepare(
               handle,
               "SELECT file FROM lib_partitions WHERE name = ?1 COLLATE NOCASE AND type = 7 "
               "ORDER BY name = ?1 COLLATE BINARY DESC, id LIMIT 1") &&
           defaultScheme.Prepare(handle,
                                 "SELECT name FROM lib_schemes WHERE is_default <> 0 ORDER BY id LIMIT 1") &&
           partScalars.Prepare(handle, kPartSql, true) && partCells.Prepare(handle, kCellsSql, true) &&
           partSymbols.Prepare(handle, kSymbolsSql, true) && partModels.Prepare(handle, kModelsSql, true) &&
           partBlocks.Prepare(handle, kBlocksSql, true);
}

void CLibServer::Impl::ResetParts() {
    for (ffsplatform::PartStream* stream : {&partScalars, &partCells, &partSymbols, &partModels, &partBlocks})
        stream->Reset();
}

CLibServer::CLibServer(const char* /*name*/) {}

CLibServer::~CLibServer() = default;

long CLibServer::Init() {
    m_initialized = true;
    return 0;
}

long CLibServer::Load(const char* libraryFile, int /*flags*/) {
    // The earlier library closes first: a failed Load leaves the server with none.
    m_impl.reset();
    if (!m_initialized || libraryFile == nullptr) return 1;
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(libraryFile)) return 1;
    m_impl = std::move(impl);
    return 0;
}
