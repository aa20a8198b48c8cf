#include <optional>
#include <string>
#include <vector>

#include "platform/libdb/ReadSnapshot.h"
#include "platform/libdb/SqliteStatement.h"
#include <ffsearch/host/libdb/CPartsDBPI.h>

using ffsplatform::SqliteStatement;
using ffsplatform::StatementRun;
using EStep = SqliteStatement::EStep;

namespace {

// Columns of the scalar query.
enum EScalar { kDefaultSymbol, kTopCell, kBottomCell, kRefDesPrefix, kHeight, kUndersideSpace };

// Each list query joins from the part: no row means an unknown part; the first column carries the
// part's has_ flag and the second whether the row holds a list item; the items follow.
const char* const kAlternateCellsSql =
    "SELECT p.has_alternate_cells, c.part_number IS NOT NULL, c.cell FROM pdb_parts p "
    "LEFT JOIN pdb_alternate_cells c ON c.part_number = p.part_number AND p.has_alternate_cells <> 0 "
    "WHERE p.part_number = ?1 ORDER BY c.position";
const char* const kGatesSql =
    "SELECT p.has_gates, c.part_number IS NOT NULL, c.gate FROM pdb_parts p "
    "LEFT JOIN pdb_gates c ON c.part_number = p.part_number AND p.has_gates <> 0 "
    "WHERE p.part_number = ?1 ORDER BY c.position";
const char* const kSymbolGatesSql =
    "SELECT p.has_symbol_gates, c.part_number IS NOT NULL, c.gate FROM pdb_parts p "
    "LEFT JOIN pdb_symbol_gates c ON c.part_number = p.part_number AND p.has_symbol_gates <> 0 "
    "AND (?2 = '' OR c.symbol = ?2) WHERE p.part_number = ?1 ORDER BY c.position";
const char* const kPinsSql =
    "SELECT p.has_pins, c.part_number IS NOT NULL, c.pin_number, c.pin_type FROM pdb_parts p "
    "LEFT JOIN pdb_pins c ON c.part_number = p.part_number AND p.has_pins <> 0 "
    "WHERE p.part_number = ?1 ORDER BY c.position";
const char* const kPropertiesSql =
    "SELECT p.has_properties, c.part_number IS NOT NULL, c.name, c.value, c.flags FROM pdb_parts p "
    "LEFT JOIN pdb_properties c ON c.part_number = p.part_number AND p.has_properties <> 0 "
    "WHERE p.part_number = ?1 ORDER BY c.position";

}  // namespace

// The open parts database: its connection and statements, all prepared by Init, and the read
// snapshot that its queries share from the first one on.
struct CPartsDBPI::Impl {
    ffsplatform::SqliteConnection db;
    SqliteStatement allParts;
    SqliteStatement scalars;
    SqliteStatement alternateCells;
    SqliteStatement gates;
    SqliteStatement symbolGates;
    SqliteStatement pins;
    SqliteStatement properties;
    std::shared_ptr<ffsplatform::ReadSnapshot> snapshot;
    // Declared last so that it commits first, while the connection and its statements still exist.
    ffsplatform::ReadSnapshotHold hold;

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
               scalars.Prepare(handle,
                               "SELECT default_symbol, top_cell, bottom_cell, ref_des_prefix, height, "
                               "underside_space FROM pdb_parts WHERE part_number = ?1") &&
               alternateCells.Prepare(handle, kAlternateCellsSql) && gates.Prepare(handle, kGatesSql) &&
               symbolGates.Prepare(handle, kSymbolGatesSql) && pins.Prepare(handle, kPinsSql) &&
               properties.Prepare(handle, kPropertiesSql);
    }

    // Query starts or renews the snapshot that the next query reads.
    void Query() { hold.Hold(snapshot); }

    // Scalar runs the scalar query and hands its row to `read`; false for an unknown part or an
    // error, else what `read` gives.
    template <class Read>
    bool Scalar(const char* partNumber, Read read) {
        if (partNumber == nullptr) return false;
        Query();
        StatementRun run(scalars);
        if (!scalars.Start({partNumber}) || scalars.Step() != EStep::Row) return false;
        return read(scalars);
    }

    bool Text(const char* partNumber, EScalar column, CString& out) {
        return Scalar(partNumber, [&](SqliteStatement& row) {
            const std::optional<std::string> text = row.Text(column);
            if (text) out = *text;
            return text.has_value();
        });
    }

    bool Int(const char* partNumber, EScalar column, int& out) {
        return Scalar(partNumber, [&](SqliteStatement& row) {
            const std::optional<int> value = row.Int(column);
            if (value) out = *value;
            return value.has_value();
        });
    }

    // List walks a list query (bound to `partNumber` and the further `texts`), handing every item
    // row to `item`; false for an unknown part, an absent list, an error, or when `item` refuses.
    template <class Item>
    bool List(SqliteStatement& query, std::initializer_list<const char*> texts, Item item) {
        Query();
        StatementRun run(query);
        if (!query.Start(texts)) return false;
        bool present = false;
        size_t count = 0;
        EStep step;
        while ((step = query.Step()) == EStep::Row) {
            present = query.Int(0).value_or(0) != 0;
            if (!present) return false;
            if (query.Int(1).value_or(0) == 0) continue;
            if (!ffsplatform::FitsArray(count++) || !item(query)) return false;
        }
        return step == EStep::Done && present;
    }

    bool Names(SqliteStatement& query, std::initializer_list<const char*> texts, CStringArray& out) {
        std::vector<std::string> items;
        const bool ok = List(query, texts, [&](SqliteStatement& row) {
            items.push_back(row.Text(2).value_or(std::string()));
            return true;
        });
        return ok && ffsplatform::CopyToArray(items, out);
    }
};

CPartsDBPI::CPartsDBPI() = default;

CPartsDBPI::~CPartsDBPI() = default;

int CPartsDBPI::Init(const char* file, FILE* /*log*/, int /*readOnly*/, int /*shared*/) {
    // The earlier file closes first: a failed Init leaves the object closed.
    m_impl.reset();
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(file)) return 0;
    m_impl = std::move(impl);
    return 1;
}

int CPartsDBPI::GetAllPartNumbers(CStringArray& partNumbers) {
    // A failure leaves the array empty rather than holding part numbers of another search.
    partNumbers.RemoveAll();
    if (!m_impl) return 0;
    std::vector<std::string> numbers;
    SqliteStatement& query = m_impl->allParts;
    m_impl->Query();
    StatementRun run(query);
    if (!query.Start({})) return 0;
    EStep step;
    while ((step = query.Step()) == EStep::Row) {
        if (!ffsplatform::FitsArray(numbers.size())) return 0;
        numbers.push_back(query.Text(0).value_or(std::string()));
    }
    return step == EStep::Done && ffsplatform::CopyToArray(numbers, partNumbers) ? 1 : 0;
}

int CPartsDBPI::GetDefaultSymbolNameForPart(const char* partNumber, CString& symbol) {
    return m_impl && m_impl->Text(partNumber, kDefaultSymbol, symbol) ? 1 : 0;
}

int CPartsDBPI::GetTopCellForPart(const char* partNumber, CString& cell) {
    return m_impl && m_impl->Text(partNumber, kTopCell, cell) ? 1 : 0;
}

int CPartsDBPI::GetBottomCellForPart(const char* partNumber, CString& cell) {
    return m_impl && m_impl->Text(partNumber, kBottomCell, cell) ? 1 : 0;
}

int CPartsDBPI::GetReferenceDesignatorPrefixForPart(const char* partNumber, CString& prefix) {
    return m_impl && m_impl->Text(partNumber, kRefDesPrefix, prefix) ? 1 : 0;
}

int CPartsDBPI::GetHeightForPart(const char* partNumber, int& height) {
    return m_impl && m_impl->Int(partNumber, kHeight, height) ? 1 : 0;
}

int CPartsDBPI::GetUndersideSpaceForPart(const char* partNumber, int& space) {
    return m_impl && m_impl->Int(partNumber, kUndersideSpace, space) ? 1 : 0;
}

int CPartsDBPI::GetAlternateCellNamesForPart(const char* partNumber, CStringArray& cells) {
    if (!m_impl || partNumber == nullptr) return 0;
    return m_impl->Names(m_impl->alternateCells, {partNumber}, cells) ? 1 : 0;
}

int CPartsDBPI::GetGateNamesForPart(const char* partNumber, CStringArray& gates) {
    if (!m_impl || partNumber == nullptr) return 0;
    return m_impl->Names(m_impl->gates, {partNumber}, gates) ? 1 : 0;
}

int CPartsDBPI::GetSymbolGateNamesForPart(const char* partNumber, const char* symbol, CStringArray& gates) {
    if (!m_impl || partNumber == nullptr) return 0;
    return m_impl->Names(m_impl->symbolGates, {partNumber, symbol != nullptr ? symbol : ""}, gates) ? 1 : 0;
}

int CPartsDBPI::GetPinNumbersAndPinTypesForPart(const char* partNumber, CStringArray& numbers,
                                                CStringArray& types) {
    if (!m_impl || partNumber == nullptr) return 0;
    std::vector<std::string> pinNumbers, pinTypes;
    const bool ok = m_impl->List(m_impl->pins, {partNumber}, [&](SqliteStatement& row) {
        pinNumbers.push_back(row.Text(2).value_or(std::string()));
        pinTypes.push_back(row.Text(3).value_or(std::string()));
        return true;
    });
    return ok && ffsplatform::CopyToArray(pinNumbers, numbers) && ffsplatform::CopyToArray(pinTypes, types)
               ? 1
               : 0;
}

int CPartsDBPI::GetPartPropertiesForPart(const char* partNumber, CStringArray& names, CStringArray& values,
                                         CArray<int, int>& flags) {
    if (!m_impl || partNumber == nullptr) return 0;
    std::vector<std::string> propertyNames, propertyValues;
    std::vector<int> propertyFlags;
    const bool ok = m_impl->List(m_impl->properties, {partNumber}, [&](SqliteStatement& row) {
        propertyNames.push_back(row.Text(2).value_or(std::string()));
        propertyValues.push_back(row.Text(3).value_or(std::string()));
        propertyFlags.push_back(row.Int(4).value_or(0));
        return true;
    });
    return ok && ffsplatform::CopyToArray(propertyNames, names) &&
                   ffsplatform::CopyToArray(propertyValues, values) &&
                   ffsplatform::CopyToArray(propertyFlags, flags)
               ? 1
               : 0;
}
