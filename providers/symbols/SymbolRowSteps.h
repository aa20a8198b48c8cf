// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/rows/StepTable.h>

namespace FreeFormSearch {

// When a step's cells are made: while the symbol's file is parsed, stored with the symbol's row, or
// as each row is delivered, from what the search knows.
enum class ESymbolStepTime : std::uint8_t { kParsed, kDelivered };

// The text form of a step's cells.
enum class ESymbolForm : std::uint8_t {
    kProperties,     // one cell per property line, under the column its name maps to
    kReference,      // the symbol reference: data source name ":" symbol name, tagged
    kPlace,          // the serialised place information, the same for every row of a search
    kUninitialized,  // "Uninitialized"
};

struct SSymbolStep {
    const char* column;
    ESymbolStepTime when;
    ESymbolForm form;
};

// The steps of a symbol's row, in order; a later cell of a column replaces an earlier one, so the
// symbol reference replaces a property of its column, and the delivered cells replace any property.
// Each row: column (null where each cell names its own), when the cells are made, text form.
constexpr SSymbolStep kSymbolSteps[] = {
    {nullptr, ESymbolStepTime::kParsed, ESymbolForm::kProperties},
    {"Symbol", ESymbolStepTime::kParsed, ESymbolForm::kReference},
    {SearchPlugin::PlaceInfo::PI_COLUMN_NAME, ESymbolStepTime::kDelivered, ESymbolForm::kPlace},
    {"Duplicated", ESymbolStepTime::kDelivered, ESymbolForm::kUninitialized},
};

constexpr std::size_t kSymbolStepCount = StepCount<kSymbolSteps>();

// SymbolStepColumn gives the column of the first step of `form`, or null.
constexpr const char* SymbolStepColumn(ESymbolForm form) {
    for (const SSymbolStep& step : kSymbolSteps)
        if (step.form == form) return step.column;
    return nullptr;
}

// SymbolStepsWellFormed tells whether the parsed steps come before the delivered ones, so that a
// stored row stands for all of them, and whether each step names its column unless its cells name
// their own.
constexpr bool SymbolStepsWellFormed() {
    for (std::size_t i = 0; i < kSymbolStepCount; ++i) {
        if (i > 0 && kSymbolSteps[i - 1].when == ESymbolStepTime::kDelivered &&
            kSymbolSteps[i].when == ESymbolStepTime::kParsed)
            return false;
        if ((kSymbolSteps[i].column == nullptr) != (kSymbolSteps[i].form == ESymbolForm::kProperties))
            return false;
    }
    return kSymbolSteps[0].when == ESymbolStepTime::kParsed;
}
static_assert(SymbolStepsWellFormed(), "the parsed steps lead, and each step names its column");
static_assert(SymbolStepColumn(ESymbolForm::kReference) != nullptr,
              "the place information names the symbol reference's column");

// RunParsedSymbolSteps calls properties() for the property step and reference(column) for the
// symbol reference's, in the table's order: the cells of one symbol as a reading path parses it.
template <class Properties, class Reference>
inline void RunParsedSymbolSteps(Properties&& properties, Reference&& reference) {
    ForEachStep<kSymbolSteps>([&](auto index) {
        constexpr const SSymbolStep& step = kSymbolSteps[decltype(index)::value];
        if constexpr (step.when == ESymbolStepTime::kParsed && step.form == ESymbolForm::kProperties) {
            properties();
        } else if constexpr (step.when == ESymbolStepTime::kParsed && step.form == ESymbolForm::kReference) {
            reference(step.column);
        } else {
            static_assert(step.when == ESymbolStepTime::kDelivered, "every parsed form is parsed");
        }
    });
}

}  // namespace FreeFormSearch
