// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/rows/StepTable.h>

namespace FreeFormSearch {
namespace symbol_row {

// When a step's cells are made: while the symbol's file is parsed, stored with the symbol's row, or
// as each row is delivered, from what the search knows.
enum EWhen : std::uint8_t { kParsed, kDelivered };

// The text form of a step's cells.
enum EForm : std::uint8_t {
    kProperties,     // one cell per property line, under the column its name maps to
    kReference,      // the symbol reference: data source name ":" symbol name, tagged
    kPlace,          // the serialised place information, the same for every row of a search
    kUninitialized,  // "Uninitialized"
};

struct SStep {
    const char* column;
    EWhen when;
    EForm form;
};

// The steps of a symbol's row, in order; a later cell of a column replaces an earlier one, so the
// symbol reference replaces a property of its column, and the delivered cells replace any property.
// Each row: column (null where each cell names its own), when the cells are made, text form.
constexpr SStep kSteps[] = {
    {nullptr, kParsed, kProperties},
    {"Symbol", kParsed, kReference},
    {SearchPlugin::PlaceInfo::PI_COLUMN_NAME, kDelivered, kPlace},
    {"Duplicated", kDelivered, kUninitialized},
};

constexpr std::size_t kStepCount = StepCount<kSteps>();

// ColumnOf gives the column of the first step of `form`, or null.
constexpr const char* ColumnOf(EForm form) {
    for (const SStep& step : kSteps)
        if (step.form == form) return step.column;
    return nullptr;
}

// ParsedFirst tells whether the parsed steps come before the delivered ones, so that a stored row
// stands for all of them; and whether a step names its column unless its cells name their own.
constexpr bool WellFormed() {
    for (std::size_t i = 0; i < kStepCount; ++i) {
        if (i > 0 && kSteps[i - 1].when == kDelivered && kSteps[i].when == kParsed) return false;
        if ((kSteps[i].column == nullptr) != (kSteps[i].form == kProperties)) return false;
    }
    return kSteps[0].when == kParsed;
}
static_assert(WellFormed(), "the parsed steps lead, and each step names its column");
static_assert(ColumnOf(kReference) != nullptr, "the place information names the symbol reference's column");

// RunParsedSteps calls properties() for the property step and reference(column) for the symbol
// reference's, in the table's order: the cells of one symbol as a reading path parses it.
template <class Properties, class Reference>
inline void RunParsedSteps(Properties&& properties, Reference&& reference) {
    ForEachStep<kSteps>([&](auto index) {
        constexpr const SStep& step = kSteps[decltype(index)::value];
        if constexpr (step.when == kParsed && step.form == kProperties) {
            properties();
        } else if constexpr (step.when == kParsed && step.form == kReference) {
            reference(step.column);
        } else {
            static_assert(step.when == kDelivered, "every parsed form is parsed");
        }
    });
}

}  // namespace symbol_row
}  // namespace FreeFormSearch
