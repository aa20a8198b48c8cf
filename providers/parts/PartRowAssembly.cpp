// The assembly of one part's row, as a table of steps: library and parts database data, property
// columns, completed symbol references and the place information.

#include <cstdint>
#include <string>
#include <vector>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/parts/JoinMultiValue.h>
#include <ffsearch/providers/parts/PartRowTexts.h>
#include <ffsearch/providers/parts/PartSearch.h>
#include <ffsearch/providers/rows/StepTable.h>

namespace FreeFormSearch {

namespace {

// When a step writes its cell: always, when its query gives non-zero, or when its list is not empty.
enum EWhen : std::uint8_t { kAlways, kFound, kNotEmpty };

// The text form of a step's cell, from its output (PartStepOutput).
enum EForm : std::uint8_t {
    kPartNumber,     // the part number
    kText,           // the text
    kNumber,         // the number in decimal, a minus sign before negative values
    kMultiValue,     // the multi-value text of the list
    kPins,           // "number(type)" for each pin of the two lists, separated by spaces
    kProperties,     // each value of the second list under the column of its name in the first
    kPreferred,      // no cell: the text stands first among the symbol references
    kSymbols,        // the references of the list, or of a property's "Symbol" cell, completed
    kPlace,          // the serialised place information
    kUninitialized,  // "Uninitialized"
};

// A query fills the output of its step for the part, emptied as its form needs, and gives the
// library's answer: non-zero when it found the datum.
using Query = long (*)(const PartQuery& query, const PartStepOutput& output, const RowCells& cells);

struct SPartStep {
    const char* column;
    Query query;
    EWhen when;
    EForm form;
};

template <long (CLibPart::*Get)(CString*, const char*)>
long LibText(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    CString& text = output.text->Renew(cells);
    text.Empty();
    return (query.libPart.*Get)(&text, nullptr);
}

template <long (CLibPart::*Get)(int*, const char*)>
long LibNumber(const PartQuery& query, const PartStepOutput& output, const RowCells&) {
    *output.number = 0;
    return (query.libPart.*Get)(output.number, nullptr);
}

// The list is asked for only when the part has one.
template <int (CLibPart::*Has)(const char*), long (CLibPart::*Get)(CStringArray*, const char*)>
long LibList(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    if ((query.libPart.*Has)(nullptr) == 0) return 0;
    CStringArray& list = output.list->Renew(cells);
    list.RemoveAll();
    (query.libPart.*Get)(&list, nullptr);
    return 1;
}

long ReuseBlocks(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    CStringArray& list = output.list->Renew(cells);
    list.RemoveAll();
    return query.libPart.GetRBsWhichReferencePart(list, nullptr);
}

template <int (CPartsDBPI::*Get)(const char*, CString&)>
long DbText(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    CString& text = output.text->Renew(cells);
    text.Empty();
    return (query.partsDB.*Get)(query.part, text);
}

template <int (CPartsDBPI::*Get)(const char*, int&)>
long DbNumber(const PartQuery& query, const PartStepOutput& output, const RowCells&) {
    *output.number = 0;
    return (query.partsDB.*Get)(query.part, *output.number);
}

// A parts database list replaces the array's items only on success, which alone is read; the items
// kept from the last part lend their room to the next.
template <int (CPartsDBPI::*Get)(const char*, CStringArray&)>
long DbList(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    return (query.partsDB.*Get)(query.part, output.list->Renew(cells));
}

long SymbolGates(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    return query.partsDB.GetSymbolGateNamesForPart(query.part, "", output.list->Renew(cells));
}

long Pins(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    return query.partsDB.GetPinNumbersAndPinTypesForPart(query.part, output.list->Renew(cells),
                                                         output.second->Renew(cells));
}

long Properties(const PartQuery& query, const PartStepOutput& output, const RowCells& cells) {
    return query.partsDB.GetPartPropertiesForPart(query.part, output.list->Renew(cells),
                                                  output.second->Renew(cells), *output.flags);
}

// The columns that the place information names.
constexpr const char* kPartNumberColumn = "Part Number";
constexpr const char* kCellColumn = "Cell";
constexpr const char* kSymbolColumn = "Symbol";

// The steps of a part's row, in order; a later cell of a column replaces an earlier one, so a
// property named like a fixed column replaces the cells above it and yields to those below.
// Each row: column, query, when the cell is written, text form.
constexpr SPartStep kPartSteps[] = {
    {kPartNumberColumn, nullptr, kAlways, kPartNumber},
    {"Part Label", LibText<&CLibPart::GetLabel>, kAlways, kText},
    {"Part Name", LibText<&CLibPart::GetName>, kAlways, kText},
    {"Part Type", LibText<&CLibPart::GetType>, kAlways, kText},
    {"Description", LibText<&CLibPart::GetDesc>, kAlways, kText},
    {"Timestamp", LibNumber<&CLibPart::GetTimestamp>, kAlways, kNumber},
    {nullptr, DbText<&CPartsDBPI::GetDefaultSymbolNameForPart>, kFound, kPreferred},
    {"Top Cell", DbText<&CPartsDBPI::GetTopCellForPart>, kFound, kText},
    {"Bottom Cell", DbText<&CPartsDBPI::GetBottomCellForPart>, kFound, kText},
    {"Alternate Cells", DbList<&CPartsDBPI::GetAlternateCellNamesForPart>, kFound, kMultiValue},
    {"Reference Designator Prefix", DbText<&CPartsDBPI::GetReferenceDesignatorPrefixForPart>, kFound, kText},
    {"Height", DbNumber<&CPartsDBPI::GetHeightForPart>, kFound, kNumber},
    {"Underside Space", DbNumber<&CPartsDBPI::GetUndersideSpaceForPart>, kFound, kNumber},
    {"Symbol Gates", SymbolGates, kFound, kMultiValue},
    {"Part Gates", DbList<&CPartsDBPI::GetGateNamesForPart>, kFound, kMultiValue},
    {"Pins", Pins, kFound, kPins},
    {nullptr, Properties, kFound, kProperties},
    {kCellColumn, LibList<&CLibPart::HasCells, &CLibPart::GetCellNames>, kFound, kMultiValue},
    {kSymbolColumn, LibList<&CLibPart::HasSymbols, &CLibPart::GetSymbolNames>, kAlways, kSymbols},
    {"Associated Models", LibList<&CLibPart::HasModels, &CLibPart::GetModelNames>, kFound, kMultiValue},
    {"Associated ReuseBlocks", ReuseBlocks, kNotEmpty, kMultiValue},
    {SearchPlugin::PlaceInfo::PI_COLUMN_NAME, nullptr, kAlways, kPlace},
    {"Duplicated", nullptr, kAlways, kUninitialized},
};

constexpr std::size_t kNoStep = ~std::size_t{0};

// StepOf gives the index of the first step of `form`, or kNoStep.
constexpr std::size_t StepOf(EForm form) {
    for (std::size_t i = 0; i < StepCount<kPartSteps>(); ++i)
        if (kPartSteps[i].form == form) return i;
    return kNoStep;
}

// ColumnsNamed tells whether the steps that write a fixed column name it, and only those.
constexpr bool ColumnsNamed() {
    for (const SPartStep& step : kPartSteps)
        if ((step.column == nullptr) != (step.form == kPreferred || step.form == kProperties)) return false;
    return true;
}
static_assert(ColumnsNamed(), "a step names the column it writes");

constexpr std::size_t kPartNumberStep = StepOf(kPartNumber);
constexpr std::size_t kPreferredStep = StepOf(kPreferred);
constexpr std::size_t kSymbolsStep = StepOf(kSymbols);
static_assert(
    kPartNumberStep != kNoStep && kPreferredStep < kSymbolsStep && kSymbolsStep < StepOf(kPlace),
    "the place information follows the part number and the symbols, which follow their preferred one");

// The outputs that each form reads (PartStepOutput).
constexpr bool HasText(EForm form) {
    return form == kText || form == kPreferred;
}
constexpr bool HasNumber(EForm form) {
    return form == kNumber;
}
constexpr bool HasList(EForm form) {
    return form == kMultiValue || form == kPins || form == kProperties || form == kSymbols;
}
constexpr bool HasSecond(EForm form) {
    return form == kPins || form == kProperties;
}

// Slot gives the place of step `step` among the steps whose form has an output of a kind, or with
// `step` past the end, their number.
constexpr std::size_t Slot(std::size_t step, bool (*has)(EForm)) {
    std::size_t slot = 0;
    for (std::size_t i = 0; i < step; ++i)
        if (has(kPartSteps[i].form)) ++slot;
    return slot;
}
constexpr std::size_t kSteps = StepCount<kPartSteps>();

// The preferred value of the lists that prefer none: only their empty entries go first.
const CString kNoPreferred;

// ForEachPreferredFirst calls visit(entry) for the entries of `values` equal to `preferred`
// (ignoring case), the last of them first, then for the others in array order. With no preferred
// value only empty entries match, which needs no collation; otherwise each entry is compared once.
template <class Visit>
void ForEachPreferredFirst(const CStringArray& values, const CString& preferred, Visit visit) {
    const int count = values.GetSize();
    const bool collate = !preferred.IsEmpty();
    // Short lists keep their answers on the stack.
    constexpr int kOnStack = 64;
    bool onStack[kOnStack];
    std::vector<bool> onHeap;
    if (collate && count > kOnStack) onHeap.resize(static_cast<size_t>(count));
    for (int i = 0; collate && i < count; ++i) {
        const bool same = values[i].CollateNoCase(preferred.GetString()) == 0;
        if (count > kOnStack)
            onHeap[static_cast<size_t>(i)] = same;
        else
            onStack[i] = same;
    }
    const auto isPreferred = [&](int i) {
        if (!collate) return values[i].IsEmpty();
        return count > kOnStack ? static_cast<bool>(onHeap[static_cast<size_t>(i)]) : onStack[i];
    };
    for (int i = count - 1; i >= 0; --i)
        if (isPreferred(i)) visit(values[i]);
    for (int i = 0; i < count; ++i)
        if (!isPreferred(i)) visit(values[i]);
}

// PrepareMultiValue gives the multi-value text of `values`, those equal to `preferred` (ignoring
// case) first.
std::string PrepareMultiValue(const CStringArray& values, const CString& preferred) {
    const int count = values.GetSize();
    if (count == 0) return std::string();
    // Room for the entries, their delimiters and an escape or two; a longer text still fits.
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += values[i].Str().size() + 2;
    std::string text;
    text.reserve(size);
    text += SearchPlugin::CDelimiters().Value();
    ForEachPreferredFirst(values, preferred, [&](const CString& value) { AppendTagged(text, value.Str()); });
    return text;
}

}  // namespace

PartSearch::PartSearch(const Setting& setting, std::unique_ptr<CPartsDBPI> partsDB)
    : m_owner(setting.owner),
      m_observer(setting.observer),
      m_dsName(setting.dsName),
      m_columns(setting.columns),
      m_symbolNames(setting.symbolNames),
      m_partsDB(std::move(partsDB)),
      m_texts(Slot(kSteps, HasText)),
      m_numbers(Slot(kSteps, HasNumber)),
      m_lists(Slot(kSteps, HasList)),
      m_seconds(Slot(kSteps, HasSecond)),
      m_stepColumns(kSteps, setting.columns.end()) {}

bool PartSearch::FillRow(SearchPlugin::CRow& row) {
    const std::string& partNumber = m_partNumbers.Get()[m_index].Str();
    m_libPart->SetWorkingPartNumber(partNumber.c_str());

    // The "Symbol" cell is always rewritten from what this part names; a reused row must not lend
    // it the previous part's symbols.
    if (!row.empty()) {
        const Column known = m_stepColumns[kSymbolsStep];
        const Column symbol =
            known != m_columns.end() ? known : m_columns.find(SearchPlugin::CColumn(kSymbolColumn, 1));
        if (symbol != m_columns.end()) row.erase(symbol);
    }

    // A row given up half-way by an exception leaves its cells behind.
    m_cells.Drop();
    const PartQuery query{*m_libPart, *m_partsDB, partNumber.c_str()};
    ForEachStep<kPartSteps>([&](auto step) { RunStep<decltype(step)::value>(query); });
    m_cells.WriteInto(row, m_templates);
    return ++m_index < m_partNumbers.Get().GetSize();
}

template <std::size_t I>
inline void PartSearch::RunStep(const PartQuery& query) {
    constexpr const SPartStep& step = kPartSteps[I];
    constexpr bool kFlags = step.form == kProperties;
    const PartStepOutput output{HasText(step.form) ? &m_texts[Slot(I, HasText)] : nullptr,
                                HasNumber(step.form) ? &m_numbers[Slot(I, HasNumber)] : nullptr,
                                HasList(step.form) ? &m_lists[Slot(I, HasList)] : nullptr,
                                HasSecond(step.form) ? &m_seconds[Slot(I, HasSecond)] : nullptr,
                                kFlags ? &m_flags : nullptr};
    long found = 1;
    if constexpr (step.query != nullptr) found = step.query(query, output, m_cells);
    if constexpr (step.when == kNotEmpty) found = !output.list->Get().IsEmpty();
    const bool write = step.when == kAlways || found != 0;
    if constexpr (step.form == kPreferred) m_hasPreferred = write;
    if (!write) return;

    if constexpr (step.form == kPartNumber) {
        m_cells.LendAt(StepColumn(I, step.column), m_partNumbers, m_index);
    } else if constexpr (step.form == kText) {
        m_cells.Lend(StepColumn(I, step.column), *output.text);
    } else if constexpr (step.form == kNumber) {
        m_cells.Add(StepColumn(I, step.column), std::to_string(*output.number));
    } else if constexpr (step.form == kMultiValue) {
        m_cells.Add(StepColumn(I, step.column), PrepareMultiValue(output.list->Get(), kNoPreferred));
    } else if constexpr (step.form == kPins) {
        m_cells.Add(StepColumn(I, step.column), PinList(output.list->Get(), output.second->Get()));
    } else if constexpr (step.form == kProperties) {
        const CStringArray& names = output.list->Get();
        for (int i = 0; i < names.GetSize(); ++i)
            m_cells.LendAt(PropertyColumn(names[i].Str()), *output.second, i);
    } else if constexpr (step.form == kSymbols) {
        CompleteSymbols(output.list->Get(), StepColumn(I, step.column), found != 0, Preferred());
    } else if constexpr (step.form == kPlace) {
        const bool hasSymbol = !Preferred().IsEmpty() || !m_symbols.Get().empty();
        // Through the virtual table: the host's type under the provider's lock.
        const char* const type = m_owner.GetType();
        m_cells.Lend(StepColumn(I, step.column), PlaceText(type != nullptr ? type : "", hasSymbol,
                                                           !m_partNumbers.Get()[m_index].IsEmpty()));
    } else if constexpr (step.form == kUninitialized) {
        m_cells.Lend(StepColumn(I, step.column), m_uninitialized);
    } else {
        static_assert(step.form == kPreferred, "every form is written");
    }
}

inline const CString& PartSearch::Preferred() const {
    return m_hasPreferred ? m_texts[Slot(kPreferredStep, HasText)].Get() : kNoPreferred;
}

void PartSearch::CompleteSymbols(const CStringArray& list, Column column, bool listed,
                                 const CString& preferred) {
    // The multi-value text of all full names: the delimiter, then each name tagged.
    std::string& symbols = m_symbols.Renew(m_cells);
    symbols.assign(1, SearchPlugin::CDelimiters().Value());
    if (listed) {
        // The list's own cell would be replaced by what it names, and its text parses back into
        // these names in this order, so they are completed straight from the list.
        ForEachPreferredFirst(list, preferred,
                              [&](const CString& symbol) { AppendCompletedSymbol(symbols, symbol.Str()); });
    } else if (const CellText* text = m_cells.Last(column)) {
        for (const std::string& symbol :
             SearchPlugin::CMultiValueParser::ToStringVector(std::string(text->Text())))
            AppendCompletedSymbol(symbols, symbol);
    }
    if (symbols.size() == 1) symbols.clear();
    m_cells.Lend(column, m_symbols);
}

const CellOwner<std::string>& PartSearch::PlaceText(const char* type, bool hasSymbol, bool hasPart) {
    if (m_placeValid && m_placeType == type && m_placeHasSymbol == hasSymbol && m_placeHasPart == hasPart)
        return m_placeText;
    SearchPlugin::PlaceInfo place;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = type;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
    if (hasSymbol) place[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kSymbolColumn;
    if (hasPart) place[SearchPlugin::PlaceInfo::PI_KEYWORD_PART] = kPartNumberColumn;
    place[SearchPlugin::PlaceInfo::PI_KEYWORD_CELL] = kCellColumn;
    m_placeText.Renew(m_cells) = place.Serialize();
    m_placeValid = true;
    m_placeType = type;
    m_placeHasSymbol = hasSymbol;
    m_placeHasPart = hasPart;
    return m_placeText;
}

}  // namespace FreeFormSearch
