#include <optional>
#include <string>
#include <string_view>

#include "platform/libdb/CLibServerImpl.h"
#include "platform/libdb/ServerParts.h"
#include <ffsearch/host/libdb/CLibPart.h>

using ffsplatform::PartStream;

// The part object keeps its selection and its share of the library's read snapshot; the
// statements belong to the server's open library.
struct CLibPart::Impl {
    CLibServer* server = nullptr;
    std::optional<std::string> workingPart;
    // Taken by the first query and kept until the object goes; it follows the server to a library
    // that a later Load opened, and lets go when the server has none.
    mutable ffsplatform::ReadSnapshotHold snapshot;
    // A list is filled in its room and handed over whole on success, so that a failed read leaves
    // the caller's array as it was.
    CStringArray cellsRoom, symbolsRoom, modelsRoom, blocksRoom;
    // The reader of a library on a server, made on the first query and remade when the server has
    // loaded another library.
    std::unique_ptr<ffsplatform::ServerLibraryParts> remote;

    // OnServer gives the reader of the part's library when it is on a server, else null.
    ffsplatform::ServerLibraryParts* OnServer() {
        CLibServer::Impl* library = server != nullptr ? server->GetImpl() : nullptr;
        if (library == nullptr || !library->remote) {
            if (remote) remote.reset();
            return nullptr;
        }
        if (!remote || remote->Library() != library->remote.get())
            remote = std::make_unique<ffsplatform::ServerLibraryParts>(library->remote);
        return remote.get();
    }
    // RemotePart gives the data of the part that an operation reads, when the library has it.
    const ffsplatform::ServerLibPart* RemotePart(ffsplatform::ServerLibraryParts& reader,
                                                 const char* partNumber) const {
        const char* part = partNumber != nullptr ? partNumber : (workingPart ? workingPart->c_str() : nullptr);
        const ffsplatform::ServerLibPart* found = reader.Part(part);
        return found != nullptr && found->found ? found : nullptr;
    }

    ~Impl() {
        // The server's part streams may sit on a row of this snapshot, which may end with us.
        CLibServer::Impl* library = server != nullptr ? server->GetImpl() : nullptr;
        if (library != nullptr) library->ResetParts();
    }

    // Resolve gives the library and the part that an operation reads, or false when either is
    // missing; on success the query that follows runs inside the snapshot.
    [[gnu::noinline]] bool Resolve(const char* partNumber, CLibServer::Impl*& library,
                                   const char*& part) const {
        library = server != nullptr ? server->GetImpl() : nullptr;
        part = partNumber != nullptr ? partNumber : (workingPart ? workingPart->c_str() : nullptr);
        if (library == nullptr) snapshot.Release();
        if (library == nullptr || part == nullptr) return false;
        snapshot.Hold(library->snapshot);
        return true;
    }

    // Row gives the part's row of library data, or null for an unknown part or a read error.
    [[gnu::noinline]] const PartStream* Row(const char* partNumber) const {
        CLibServer::Impl* library;
        const char* part;
        if (!Resolve(partNumber, library, part)) return nullptr;
        return library->partScalars.Read(part) == PartStream::EResult::Found ? &library->partScalars
                                                                             : nullptr;
    }

    // Items reads one list of the part into `out`, replacing its contents: false (`out` untouched)
    // for an unknown part, a list too long for an array, or a read error.
    [[gnu::noinline]] bool Items(PartStream CLibServer::Impl::*stream, CStringArray Impl::*room,
                                 const char* partNumber, CStringArray& out) {
        CLibServer::Impl* library;
        const char* part;
        if (!Resolve(partNumber, library, part) ||
            library->partScalars.Read(part) != PartStream::EResult::Found)
            return false;
        CStringArray* const filled[] = {&(this->*room)};
        int count = 0;
        if (!(library->*stream).ReadItems(part, filled, 1, nullptr, count)) return false;
        ffsplatform::HandOver(*filled[0], count, out);
        return true;
    }

    // Has tells whether the part's list has an item; the stream stays on it for the names that follow.
    [[gnu::noinline]] int Has(PartStream CLibServer::Impl::*stream, const char* partNumber) const {
        CLibServer::Impl* library;
        const char* part;
        if (!Resolve(partNumber, library, part) ||
            library->partScalars.Read(part) != PartStream::EResult::Found)
            return 0;
        return (library->*stream).Read(part) == PartStream::EResult::Found ? 1 : 0;
    }
};

namespace {

// Columns of the library data row after the part number.
enum EColumn { kLabel = 1, kName, kType, kDescription, kTimestamp };

using ffsplatform::ServerLibPart;

long RemoteText(const CLibPart::Impl& impl, ffsplatform::ServerLibraryParts& reader, ServerLibPart::EText text,
                CString* out, const char* partNumber) {
    const ServerLibPart* part = impl.RemotePart(reader, partNumber);
    if (part == nullptr || !part->texts[text]) return 1;
    out->SetString(part->texts[text]->data(), static_cast<int>(part->texts[text]->size()));
    return 0;
}

long RemoteList(const CLibPart::Impl& impl, ffsplatform::ServerLibraryParts& reader, ServerLibPart::EList list,
                CStringArray* out, const char* partNumber) {
    const ServerLibPart* part = impl.RemotePart(reader, partNumber);
    if (part == nullptr || out == nullptr) return 1;
    ffsplatform::Fill(part->lists[list], *out);
    return 0;
}

int RemoteHas(const CLibPart::Impl& impl, ffsplatform::ServerLibraryParts& reader, ServerLibPart::EList list,
              const char* partNumber) {
    const ServerLibPart* part = impl.RemotePart(reader, partNumber);
    return part != nullptr && !part->lists[list].empty() ? 1 : 0;
}

[[gnu::noinline]] long ReadText(CLibPart::Impl& impl, EColumn column, CString* out, const char* partNumber) {
    if (out == nullptr) return 1;
    if (ffsplatform::ServerLibraryParts* remote = impl.OnServer())
        return RemoteText(impl, *remote, static_cast<ServerLibPart::EText>(column - kLabel), out, partNumber);
    const PartStream* row = impl.Row(partNumber);
    const std::optional<std::string_view> text = row != nullptr ? row->Text(column) : std::nullopt;
    if (!text) return 1;
    out->SetString(text->data(), static_cast<int>(text->size()));
    return 0;
}

long ReadList(CLibPart::Impl& impl, PartStream CLibServer::Impl::*stream, CStringArray CLibPart::Impl::*room,
              ServerLibPart::EList list, CStringArray* out, const char* partNumber) {
    if (ffsplatform::ServerLibraryParts* remote = impl.OnServer())
        return RemoteList(impl, *remote, list, out, partNumber);
    return out != nullptr && impl.Items(stream, room, partNumber, *out) ? 0 : 1;
}

}  // namespace

CLibPart::CLibPart(CLibServer* server, const char* /*name*/) : m_impl(std::make_unique<Impl>()) {
    m_impl->server = server;
}

CLibPart::~CLibPart() = default;

long CLibPart::SetWorkingPartNumber(const char* partNumber) {
    if (partNumber == nullptr) return 1;
    m_impl->workingPart = partNumber;
    if (ffsplatform::ServerLibraryParts* remote = m_impl->OnServer())
        return m_impl->RemotePart(*remote, nullptr) != nullptr ? 0 : 1;
    // The part stays selected even when unknown, so that later reads fail rather than read another.
    return m_impl->Row(nullptr) != nullptr ? 0 : 1;
}

long CLibPart::GetLabel(CString* label, const char* partNumber) {
    return ReadText(*m_impl, kLabel, label, partNumber);
}

long CLibPart::GetName(CString* name, const char* partNumber) {
    return ReadText(*m_impl, kName, name, partNumber);
}

long CLibPart::GetType(CString* type, const char* partNumber) {
    return ReadText(*m_impl, kType, type, partNumber);
}

long CLibPart::GetDesc(CString* description, const char* partNumber) {
    return ReadText(*m_impl, kDescription, description, partNumber);
}

long CLibPart::GetTimestamp(int* timestamp, const char* partNumber) {
    if (timestamp == nullptr) return 1;
    if (ffsplatform::ServerLibraryParts* remote = m_impl->OnServer()) {
        const ServerLibPart* part = m_impl->RemotePart(*remote, partNumber);
        if (part == nullptr || !part->timestamp) return 1;
        *timestamp = *part->timestamp;
        return 0;
    }
    const PartStream* row = m_impl->Row(partNumber);
    const std::optional<int> number = row != nullptr ? row->Number(kTimestamp) : std::nullopt;
    if (!number) return 1;
    *timestamp = *number;
    return 0;
}

int CLibPart::HasCells(const char* partNumber) {
    if (ffsplatform::ServerLibraryParts* remote = m_impl->OnServer())
        return RemoteHas(*m_impl, *remote, ServerLibPart::kCells, partNumber);
    return m_impl->Has(&CLibServer::Impl::partCells, partNumber);
}

int CLibPart::HasSymbols(const char* partNumber) {
    if (ffsplatform::ServerLibraryParts* remote = m_impl->OnServer())
        return RemoteHas(*m_impl, *remote, ServerLibPart::kSymbols, partNumber);
    return m_impl->Has(&CLibServer::Impl::partSymbols, partNumber);
}

int CLibPart::HasModels(const char* partNumber) {
    if (ffsplatform::ServerLibraryParts* remote = m_impl->OnServer())
        return RemoteHas(*m_impl, *remote, ServerLibPart::kModels, partNumber);
    return m_impl->Has(&CLibServer::Impl::partModels, partNumber);
}

long CLibPart::GetCellNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partCells, &Impl::cellsRoom, ServerLibPart::kCells, names, partNumber);
}

long CLibPart::GetSymbolNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partSymbols, &Impl::symbolsRoom, ServerLibPart::kSymbols, names, partNumber);
}

long CLibPart::GetModelNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partModels, &Impl::modelsRoom, ServerLibPart::kModels, names, partNumber);
}

long CLibPart::GetRBsWhichReferencePart(CStringArray& blocks, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partBlocks, &Impl::blocksRoom, ServerLibPart::kBlocks, &blocks, partNumber);
}
