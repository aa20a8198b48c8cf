#include <boost/filesystem/path.hpp>

#include "platform/libdb/CLibServerImpl.h"
#include "platform/libdb/SqliteLibraryCatalog.h"
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/host/libdb/SqliteLibraryStore.h>

namespace {

// Gives true when the file's marker names a central library of the version read here.
bool HasLibraryMarker(sqlite3* db) {
    ffsplatform::SqliteStatement marker;
    if (!marker.Prepare(db, LibraryFormat::kLibraryMarkerSql)) return false;
    if (!marker.Start({}) || marker.Step() != ffsplatform::SqliteStatement::EStep::Row) return false;
    return marker.Int(0) == LibraryFormat::kLibraryVersion;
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
    catalog = ffsplatform::ReadSqliteLibraryCatalog(db.get(), folder);
    if (catalog == nullptr) return false;
    sqlite3* handle = db.get();
    return partScalars.Prepare(handle, kPartSql, true) && partCells.Prepare(handle, kCellsSql, true) &&
           partSymbols.Prepare(handle, kSymbolsSql, true) && partModels.Prepare(handle, kModelsSql, true) &&
           partBlocks.Prepare(handle, kBlocksSql, true);
}

bool CLibServer::Impl::OpenOnServer(const std::string& text) {
    if (!ffsplatform::IsServerLocation(text)) return false;
    std::string error;
    std::unique_ptr<ffsplatform::ServerLibrary> library = ffsplatform::ServerLibrary::Open(text, &error);
    if (!library) {
        ffsplatform::LogServerFault(error);
        return false;
    }
    catalog = library->Catalog();
    remote = std::move(library);
    return true;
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
    // A URI is never a file; a file that is not a library may be a library descriptor.
    const bool uri = ffsplatform::IsServerUri(libraryFile);
    if (uri ? !impl->OpenOnServer(libraryFile) : !impl->Open(libraryFile)) {
        if (uri) return 1;
        impl = std::make_unique<Impl>();
        if (!impl->OpenOnServer(libraryFile)) return 1;
    }
    m_impl = std::move(impl);
    return 0;
}

sqlite3* ffsplatform::LibraryConnection(const CLibServer& server) {
    const CLibServer::Impl* library = server.GetImpl();
    return library != nullptr ? library->db.get() : nullptr;
}
