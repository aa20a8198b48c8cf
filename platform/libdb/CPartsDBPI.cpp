#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/libdb/PartStream.h"
#include "platform/libdb/ReadSnapshot.h"
#include "platform/libdb/ServerParts.h"
#include "platform/libdb/SqliteStatement.h"
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/libdb/SqliteLibraryStore.h>

using ffsplatform::PartStream;
using ffsplatform::SqliteStatement;
using ffsplatform::StatementRun;
using EStep = SqliteStatement::EStep;

namespace {

// Columns of the part query after the part number: the scalars, then the has_ flags of the lists.
enum EPartColumn {
    kDefaultSymbol = 1,
    kTopCell,
    kBottomCell,
    kRefDesPrefix,
    kHeight,
    kUndersideSpace,
    kHasAlternateCells,
    kHasGates,
    kHasSymbolGates,
    kHasPins,
    kHasProperties
};

// The part query follows the parts in file order from the part asked for, the order in which
// GetAllPartNumbers gives them, so that a search reads the table once.
const char* const kPartSql =
    "SELECT part_number, default_symbol, top_cell, bottom_cell, ref_des_prefix, height, underside_space, "
    "has_alternate_cells, has_gates, has_symbol_gates, has_pins, has_properties FROM pdb_parts "
    "WHERE id >= (SELECT min(id) FROM pdb_parts WHERE part_number = ?1 COLLATE BINARY) ORDER BY id";

// The list queries walk their tables in key order from the part asked for; the part's has_ flag
// decides whether its list is present at all. Part numbers compare exactly.
const char* const kAlternateCellsSql =
    "SELECT part_number, cell FROM pdb_alternate_cells WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kGatesSql =
    "SELECT part_number, gate FROM pdb_gates WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kSymbolGatesSql =
    "SELECT part_number, gate FROM pdb_symbol_gates WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kPinsSql =
    "SELECT part_number, pin_number, pin_type FROM pdb_pins WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
const char* const kPropertiesSql =
    "SELECT part_number, name, value, flags FROM pdb_properties WHERE part_number >= ?1 COLLATE BINARY "
    "ORDER BY part_number COLLATE BINARY, position";
// The gates of one named symbol, asked for outside a search's usual calls.
const char* const kGatesOfSymbolSql =
    "SELECT gate FROM pdb_symbol_gates WHERE part_number = ?1 COLLATE BINARY AND symbol = ?2 "
    "ORDER BY position";

}  // namespace

// The open parts database: its connection and statements, all prepared by Init, and the read
// snapshot that its queries share from the first one on.
struct CPartsDBPI::Impl {
    ffsplatform::SqliteConnection db;
    SqliteStatement allParts;
    PartStream part;
    PartStream alternateCells;
    PartStream gates;
    PartStream symbolGates;
    SqliteStatement gatesOfSymbol;
    PartStream pins;
    PartStream properties;
    std::shared_ptr<ffsplatform::ReadSnapshot> snapshot;
    // Lists are filled in their rooms and handed over whole on success, so that a failed read leaves
    // the caller's arrays as they were.
    CStringArray alternateCellsRoom, gatesRoom, symbolGatesRoom, pinNumbersRoom, pinTypesRoom, namesRoom,
        valuesRoom;
    CArray<int, int> flagsRoom;
    // The reader of a parts database on a server; none of the above is used then.
    std::unique_ptr<ffsplatform::ServerPartsDatabase> remote;
    // Declared last so that it commits first, while the connection and its statements still exist.
    ffsplatform::ReadSnapshotHold hold;

    ~Impl() {
        // The streams may sit on a row: let go of them before the snapshot commits.
        for (PartStream* stream : {&part, &alternateCells, &gates, &symbolGates, &pins, &properties})
            stream->Reset();
    }

    bool Open(const char* file) {
        db = ffsplatform::OpenLibraryConnection(file);
        if (!db) return false;
        sqlite3* handle = db.get();
        SqliteStatement marker;
        if (!marker.Prepare(handle, "SELECT version FROM pdb_format WHERE kind = 'parts-database'") ||
            !marker.Start({}) || marker.Step() != EStep::Row || marker.Int(0) != 1)
            return false;
        snapshot = std::make_shared<ffsplatform::ReadSnapshot>(db);
        return allParts.Prepare(handle, "SELECT part_number FROM pdb_parts ORDER BY id") &&
               part.Prepare(handle, kPartSql, false) &&
               alternateCells.Prepare(handle, kAlternateCellsSql, true) &&
               gates.Prepare(handle, kGatesSql, true) && symbolGates.Prepare(handle, kSymbolGatesSql, true) &&
               gatesOfSymbol.Prepare(handle, kGatesOfSymbolSql) && pins.Prepare(handle, kPinsSql, true) &&
               properties.Prepare(handle, kPropertiesSql, true);
    }

    // Query starts or renews the snapshot that the next query reads.
    void Query() { hold.Hold(snapshot); }

    // The readers below run once a part for each getter: one shared body of each stays in the
    // instruction cache where copies inlined into every getter would not.

    // Part gives the stream standing on the part's row, or null for an unknown part or an error.
    [[gnu::noinline]] const PartStream* Part(const char* partNumber) {
        if (partNumber == nullptr) return nullptr;
        Query();
        return part.Read(partNumber) == PartStream::EResult::Found ? &part : nullptr;
    }

    [[gnu::noinline]] bool Text(const char* partNumber, EPartColumn column, CString& out) {
        const PartStream* row = Part(partNumber);
        const std::optional<std::string_view> text = row != nullptr ? row->Text(column) : std::nullopt;
        if (!text) return false;
        out.SetString(text->data(), static_cast<int>(text->size()));
        return true;
    }

    [[gnu::noinline]] bool Int(const char* partNumber, EPartColumn column, int& out) {
        const PartStream* row = Part(partNumber);
        const std::optional<int> number = row != nullptr ? row->Number(column) : std::nullopt;
        if (!number) return false;
        out = *number;
        return true;
    }

    // Items reads the part's list from `list` into the rooms, as PartStream::ReadItems does; false
    // for an unknown part, an absent list, a list too long for an array, or an error.
    [[gnu::noinline]] bool Items(PartStream& list, EPartColumn hasList, const char* partNumber,
                                 CStringArray* const* texts, int columns, CArray<int, int>* numbers,
                                 int& count) {
        const PartStream* row = Part(partNumber);
        if (row == nullptr || row->Number(hasList).value_or(0) == 0) return false;
        return list.ReadItems(partNumber, texts, columns, numbers, count);
    }

    bool Names(PartStream& list, EPartColumn hasList, const char* partNumber, CStringArray& room,
               CStringArray& out) {
        CStringArray* const rooms[] = {&room};
        int count = 0;
        if (!Items(list, hasList, partNumber, rooms, 1, nullptr, count)) return false;
        ffsplatform::HandOver(room, count, out);
        return true;
    }

    // GatesOfSymbol gives the gates of one symbol of the part.
    bool GatesOfSymbol(const char* partNumber, const char* symbol, CStringArray& out) {
        const PartStream* row = Part(partNumber);
        if (row == nullptr || row->Number(kHasSymbolGates).value_or(0) == 0) return false;
        StatementRun run(gatesOfSymbol);
        if (!gatesOfSymbol.Start({partNumber, symbol})) return false;
        int count = 0;
        EStep step;
        while ((step = gatesOfSymbol.Step()) == EStep::Row) {
            if (!ffsplatform::FitsArray(static_cast<size_t>(count))) return false;
            const std::optional<std::string> gate = gatesOfSymbol.Text(0);
            ffsplatform::PutItem(symbolGatesRoom, count++,
                                 gate ? std::optional<std::string_view>(*gate) : std::nullopt);
        }
        if (step != EStep::Done) return false;
        ffsplatform::HandOver(symbolGatesRoom, count, out);
        return true;
    }
};

namespace {

using ffsplatform::ServerPdbPart;

// The getters of a parts database on a server, with the file's answers: zero for an unknown part,
// a NULL, an integer beyond int, or a list that the part's flag says is not there.
int RemoteText(ffsplatform::ServerPartsDatabase& remote, const char* partNumber, ServerPdbPart::EText text,
               CString& out) {
    const ServerPdbPart* part = remote.Part(partNumber);
    if (part == nullptr || !part->texts[text]) return 0;
    out.SetString(part->texts[text]->data(), static_cast<int>(part->texts[text]->size()));
    return 1;
}

int RemoteNumber(ffsplatform::ServerPartsDatabase& remote, const char* partNumber, ServerPdbPart::ENumber number,
                 int& out) {
    const ServerPdbPart* part = remote.Part(partNumber);
    if (part == nullptr || !part->numbers[number]) return 0;
    out = *part->numbers[number];
    return 1;
}

using RemoteItems = std::pair<std::vector<std::string> ServerPdbPart::*, CStringArray*>;

int RemoteList(ffsplatform::ServerPartsDatabase& remote, const char* partNumber, ServerPdbPart::EList list,
               std::initializer_list<RemoteItems> outputs) {
    const ServerPdbPart* part = remote.Part(partNumber);
    if (part == nullptr || !part->has[list]) return 0;
    for (const RemoteItems& output : outputs) ffsplatform::Fill(part->*output.first, *output.second);
    return 1;
}

}  // namespace

CPartsDBPI::CPartsDBPI() = default;

CPartsDBPI::~CPartsDBPI() = default;

int CPartsDBPI::Init(const char* file, FILE* /*log*/, int /*readOnly*/, int /*shared*/) {
    // The earlier file closes first: a failed Init leaves the object closed.
    m_impl.reset();
    auto impl = std::make_unique<Impl>();
    std::string location, schema;
    if (file != nullptr && ffsplatform::SplitServerPartsDatabaseName(file, &location, &schema)) {
        std::string error;
        impl->remote = ffsplatform::ServerPartsDatabase::Open(file, &error);
        if (!impl->remote) {
            ffsplatform::LogServerFault(error);
            return 0;
        }
    } else if (!impl->Open(file)) {
        return 0;
    }
    m_impl = std::move(impl);
    return 1;
}

int CPartsDBPI::GetAllPartNumbers(CStringArray& partNumbers) {
    // A failure leaves the array empty rather than holding part numbers of another search.
    partNumbers.RemoveAll();
    if (!m_impl) return 0;
    if (m_impl->remote) return m_impl->remote->AllPartNumbers(partNumbers) ? 1 : 0;
    SqliteStatement& query = m_impl->allParts;
    m_impl->Query();
    StatementRun run(query);
    if (!query.Start({})) return 0;
    // Straight into the array, without a second copy of every number: a search of many parts
    // holds the list once.
    EStep step;
    while ((step = query.Step()) == EStep::Row) {
        const int index = partNumbers.GetSize();
        if (!ffsplatform::FitsArray(static_cast<size_t>(index))) break;
        sqlite3_value* value = sqlite3_column_value(query.Handle(), 0);
        const unsigned char* text = sqlite3_value_text(value);
        partNumbers.Add(CString());
        if (text != nullptr)
            partNumbers.ElementAt(index).SetString(reinterpret_cast<const char*>(text),
                                                   sqlite3_value_bytes(value));
    }
    if (step == EStep::Done) return 1;
    partNumbers.RemoveAll();
    return 0;
}

int CPartsDBPI::GetDefaultSymbolNameForPart(const char* partNumber, CString& symbol) {
    if (m_impl && m_impl->remote) return RemoteText(*m_impl->remote, partNumber, ServerPdbPart::kDefaultSymbol, symbol);
    return m_impl && m_impl->Text(partNumber, kDefaultSymbol, symbol) ? 1 : 0;
}

int CPartsDBPI::GetTopCellForPart(const char* partNumber, CString& cell) {
    if (m_impl && m_impl->remote) return RemoteText(*m_impl->remote, partNumber, ServerPdbPart::kTopCell, cell);
    return m_impl && m_impl->Text(partNumber, kTopCell, cell) ? 1 : 0;
}

int CPartsDBPI::GetBottomCellForPart(const char* partNumber, CString& cell) {
    if (m_impl && m_impl->remote) return RemoteText(*m_impl->remote, partNumber, ServerPdbPart::kBottomCell, cell);
    return m_impl && m_impl->Text(partNumber, kBottomCell, cell) ? 1 : 0;
}

int CPartsDBPI::GetReferenceDesignatorPrefixForPart(const char* partNumber, CString& prefix) {
    if (m_impl && m_impl->remote) return RemoteText(*m_impl->remote, partNumber, ServerPdbPart::kRefDesPrefix, prefix);
    return m_impl && m_impl->Text(partNumber, kRefDesPrefix, prefix) ? 1 : 0;
}

int CPartsDBPI::GetHeightForPart(const char* partNumber, int& height) {
    if (m_impl && m_impl->remote) return RemoteNumber(*m_impl->remote, partNumber, ServerPdbPart::kHeight, height);
    return m_impl && m_impl->Int(partNumber, kHeight, height) ? 1 : 0;
}

int CPartsDBPI::GetUndersideSpaceForPart(const char* partNumber, int& space) {
    if (m_impl && m_impl->remote) return RemoteNumber(*m_impl->remote, partNumber, ServerPdbPart::kUndersideSpace, space);
    return m_impl && m_impl->Int(partNumber, kUndersideSpace, space) ? 1 : 0;
}

int CPartsDBPI::GetAlternateCellNamesForPart(const char* partNumber, CStringArray& cells) {
    if (m_impl && m_impl->remote)
        return RemoteList(*m_impl->remote, partNumber, ServerPdbPart::kAlternateCells,
                          {{&ServerPdbPart::alternateCells, &cells}});
    return m_impl && m_impl->Names(m_impl->alternateCells, kHasAlternateCells, partNumber,
                                   m_impl->alternateCellsRoom, cells)
               ? 1
               : 0;
}

int CPartsDBPI::GetGateNamesForPart(const char* partNumber, CStringArray& gates) {
    if (m_impl && m_impl->remote)
        return RemoteList(*m_impl->remote, partNumber, ServerPdbPart::kGates, {{&ServerPdbPart::gates, &gates}});
    return m_impl && m_impl->Names(m_impl->gates, kHasGates, partNumber, m_impl->gatesRoom, gates) ? 1 : 0;
}

int CPartsDBPI::GetSymbolGateNamesForPart(const char* partNumber, const char* symbol, CStringArray& gates) {
    if (!m_impl) return 0;
    if (m_impl->remote) {
        ffsplatform::ServerPartsDatabase& remote = *m_impl->remote;
        if (symbol == nullptr || *symbol == '\0')
            return RemoteList(remote, partNumber, ServerPdbPart::kSymbolGates,
                              {{&ServerPdbPart::symbolGates, &gates}});
        const ServerPdbPart* part = remote.Part(partNumber);
        std::vector<std::string> found;
        if (part == nullptr || !part->has[ServerPdbPart::kSymbolGates] ||
            !remote.GatesOfSymbol(partNumber, symbol, &found))
            return 0;
        ffsplatform::Fill(found, gates);
        return 1;
    }
    if (symbol != nullptr && *symbol != '\0') return m_impl->GatesOfSymbol(partNumber, symbol, gates) ? 1 : 0;
    return m_impl->Names(m_impl->symbolGates, kHasSymbolGates, partNumber, m_impl->symbolGatesRoom, gates)
               ? 1
               : 0;
}

int CPartsDBPI::GetPinNumbersAndPinTypesForPart(const char* partNumber, CStringArray& numbers,
                                                CStringArray& types) {
    if (!m_impl) return 0;
    if (m_impl->remote)
        return RemoteList(*m_impl->remote, partNumber, ServerPdbPart::kPins,
                          {{&ServerPdbPart::pinNumbers, &numbers}, {&ServerPdbPart::pinTypes, &types}});
    Impl& impl = *m_impl;
    CStringArray* const rooms[] = {&impl.pinNumbersRoom, &impl.pinTypesRoom};
    int count = 0;
    if (!impl.Items(impl.pins, kHasPins, partNumber, rooms, 2, nullptr, count)) return 0;
    ffsplatform::HandOver(impl.pinNumbersRoom, count, numbers);
    ffsplatform::HandOver(impl.pinTypesRoom, count, types);
    return 1;
}

int CPartsDBPI::GetPartPropertiesForPart(const char* partNumber, CStringArray& names, CStringArray& values,
                                         CArray<int, int>& flags) {
    if (!m_impl) return 0;
    if (m_impl->remote) {
        const ServerPdbPart* part = m_impl->remote->Part(partNumber);
        if (RemoteList(*m_impl->remote, partNumber, ServerPdbPart::kProperties,
                       {{&ServerPdbPart::names, &names}, {&ServerPdbPart::values, &values}}) == 0)
            return 0;
        flags.SetSize(static_cast<int>(part->flags.size()));
        for (std::size_t i = 0; i < part->flags.size(); ++i) flags.ElementAt(static_cast<int>(i)) = part->flags[i];
        return 1;
    }
    Impl& impl = *m_impl;
    CStringArray* const rooms[] = {&impl.namesRoom, &impl.valuesRoom};
    int count = 0;
    if (!impl.Items(impl.properties, kHasProperties, partNumber, rooms, 2, &impl.flagsRoom, count)) return 0;
    ffsplatform::HandOver(impl.namesRoom, count, names);
    ffsplatform::HandOver(impl.valuesRoom, count, values);
    ffsplatform::HandOver(impl.flagsRoom, count, flags);
    return 1;
}

sqlite3* ffsplatform::PartsDatabaseConnection(const CPartsDBPI& database) {
    const CPartsDBPI::Impl* impl = database.GetImpl();
    return impl != nullptr ? impl->db.get() : nullptr;
}
