#include <optional>
#include <string>
#include <string_view>

#include "platform/libdb/CLibServerImpl.h"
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

[[gnu::noinline]] long ReadText(const CLibPart::Impl& impl, EColumn column, CString* out,
                                const char* partNumber) {
    if (out == nullptr) return 1;
    const PartStream* row = impl.Row(partNumber);
    const std::optional<std::string_view> text = row != nullptr ? row->Text(column) : std::nullopt;
    if (!text) return 1;
    out->SetString(text->data(), static_cast<int>(text->size()));
    return 0;
}

long ReadList(CLibPart::Impl& impl, PartStream CLibServer::Impl::*stream, CStringArray CLibPart::Impl::*room,
              CStringArray* out, const char* partNumber) {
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
    const PartStream* row = m_impl->Row(partNumber);
    const std::optional<int> number = row != nullptr ? row->Number(kTimestamp) : std::nullopt;
    if (!number) return 1;
    *timestamp = *number;
    return 0;
}

int CLibPart::HasCells(const char* partNumber) {
    return m_impl->Has(&CLibServer::Impl::partCells, partNumber);
}

int CLibPart::HasSymbols(const char* partNumber) {
    return m_impl->Has(&CLibServer::Impl::partSymbols, partNumber);
}

int CLibPart::HasModels(const char* partNumber) {
    return m_impl->Has(&CLibServer::Impl::partModels, partNumber);
}

long CLibPart::GetCellNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partCells, &Impl::cellsRoom, names, partNumber);
}

long CLibPart::GetSymbolNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partSymbols, &Impl::symbolsRoom, names, partNumber);
}

long CLibPart::GetModelNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partModels, &Impl::modelsRoom, names, partNumber);
}

long CLibPart::GetRBsWhichReferencePart(CStringArray& blocks, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partBlocks, &Impl::blocksRoom, &blocks, partNumber);
}
