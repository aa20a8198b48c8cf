#include <optional>
#include <string>
#include <vector>

#include "platform/libdb/CLibServerImpl.h"
#include <ffsearch/host/libdb/CLibPart.h>

using ffsplatform::SqliteStatement;
using ffsplatform::StatementRun;
using EStep = SqliteStatement::EStep;

// The part object keeps its selection and its share of the library's read snapshot; the
// statements belong to the server's open library.
struct CLibPart::Impl {
    CLibServer* server = nullptr;
    std::optional<std::string> workingPart;
    // Taken by the first query and kept until the object goes; it follows the server to a library
    // that a later Load opened, and lets go when the server has none.
    mutable ffsplatform::ReadSnapshotHold snapshot;

    // Resolve gives the library and the part that an operation reads, or false when either is
    // missing; on success the query that follows runs inside the snapshot.
    bool Resolve(const char* partNumber, CLibServer::Impl*& library, const char*& part) const {
        library = server != nullptr ? server->GetImpl() : nullptr;
        part = partNumber != nullptr ? partNumber : (workingPart ? workingPart->c_str() : nullptr);
        if (library == nullptr) snapshot.Release();
        if (library == nullptr || part == nullptr) return false;
        snapshot.Hold(library->snapshot);
        return true;
    }

    // Scalar reads column `column` of the part's row; nullopt for an unknown part, an absent datum
    // or a read error.
    std::optional<std::string> ScalarText(int column, const char* partNumber) const {
        CLibServer::Impl* library;
        const char* part;
        if (!Resolve(partNumber, library, part)) return std::nullopt;
        SqliteStatement& query = library->partScalars;
        StatementRun run(query);
        if (!query.Start({part}) || query.Step() != EStep::Row) return std::nullopt;
        return query.Text(column);
    }

    // List gives the items of one list of the part: nullopt for an unknown part or a read error.
    // With `firstOnly` it stops after the first item, which is all that the Has tests need.
    std::optional<std::vector<std::string>> List(SqliteStatement CLibServer::Impl::*statement,
                                                 const char* partNumber, bool firstOnly = false) const {
        CLibServer::Impl* library;
        const char* part;
        if (!Resolve(partNumber, library, part)) return std::nullopt;
        SqliteStatement& query = library->*statement;
        StatementRun run(query);
        if (!query.Start({part})) return std::nullopt;
        std::vector<std::string> items;
        bool known = false;
        EStep step;
        while ((step = query.Step()) == EStep::Row) {
            known = true;
            if (query.Int(0).value_or(0) == 0) continue;  // the part's row without a list item
            if (!ffsplatform::FitsArray(items.size())) return std::nullopt;
            items.push_back(query.Text(1).value_or(std::string()));
            if (firstOnly) return items;
        }
        if (step == EStep::Error || !known) return std::nullopt;
        return items;
    }
};

namespace {

long ReadText(const CLibPart::Impl& impl, int column, CString* out, const char* partNumber) {
    if (out == nullptr) return 1;
    const std::optional<std::string> text = impl.ScalarText(column, partNumber);
    if (!text) return 1;
    *out = *text;
    return 0;
}

long ReadList(const CLibPart::Impl& impl, ffsplatform::SqliteStatement CLibServer::Impl::*statement,
              CStringArray* out, const char* partNumber) {
    if (out == nullptr) return 1;
    const auto items = impl.List(statement, partNumber);
    return items && ffsplatform::CopyToArray(*items, *out) ? 0 : 1;
}

int HasItems(const CLibPart::Impl& impl, ffsplatform::SqliteStatement CLibServer::Impl::*statement,
             const char* partNumber) {
    const auto items = impl.List(statement, partNumber, true);
    return items && !items->empty() ? 1 : 0;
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
    CLibServer::Impl* library;
    const char* part;
    if (!m_impl->Resolve(nullptr, library, part)) return 1;
    SqliteStatement& query = library->partScalars;
    StatementRun run(query);
    return query.Start({part}) && query.Step() == EStep::Row ? 0 : 1;
}

long CLibPart::GetLabel(CString* label, const char* partNumber) {
    return ReadText(*m_impl, 0, label, partNumber);
}

long CLibPart::GetName(CString* name, const char* partNumber) {
    return ReadText(*m_impl, 1, name, partNumber);
}

long CLibPart::GetType(CString* type, const char* partNumber) {
    return ReadText(*m_impl, 2, type, partNumber);
}

long CLibPart::GetDesc(CString* description, const char* partNumber) {
    return ReadText(*m_impl, 3, description, partNumber);
}

long CLibPart::GetTimestamp(int* timestamp, const char* partNumber) {
    if (timestamp == nullptr) return 1;
    CLibServer::Impl* library;
    const char* part;
    if (!m_impl->Resolve(partNumber, library, part)) return 1;
    SqliteStatement& query = library->partScalars;
    StatementRun run(query);
    if (!query.Start({part}) || query.Step() != EStep::Row) return 1;
    const std::optional<int> value = query.Int(4);
    if (!value) return 1;
    *timestamp = *value;
    return 0;
}

int CLibPart::HasCells(const char* partNumber) {
    return HasItems(*m_impl, &CLibServer::Impl::partCells, partNumber);
}

int CLibPart::HasSymbols(const char* partNumber) {
    return HasItems(*m_impl, &CLibServer::Impl::partSymbols, partNumber);
}

int CLibPart::HasModels(const char* partNumber) {
    return HasItems(*m_impl, &CLibServer::Impl::partModels, partNumber);
}

long CLibPart::GetCellNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partCells, names, partNumber);
}

long CLibPart::GetSymbolNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partSymbols, names, partNumber);
}

long CLibPart::GetModelNames(CStringArray* names, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partModels, names, partNumber);
}

long CLibPart::GetRBsWhichReferencePart(CStringArray& blocks, const char* partNumber) {
    return ReadList(*m_impl, &CLibServer::Impl::partBlocks, &blocks, partNumber);
}
