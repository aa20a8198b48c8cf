// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace FreeFormSearch {

// A table of steps is a constexpr array of records, one a step, that a row assembly walks in order.
// ForEachStep<kTable>(visit) calls visit(std::integral_constant<std::size_t, I>()) for each index I
// of the table, in order. The calls are written out where ForEachStep is used, so inside `visit`
// the fields of kTable[I] are constants (usable with `if constexpr`, a function pointer among them
// called straight and inlined): a table costs what the same steps written out one by one cost.
template <const auto& kTable, class Visit>
inline void ForEachStep(Visit&& visit);

namespace step_table_internal {

template <class Visit, std::size_t... I>
inline void VisitEach(Visit& visit, std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>()), ...);
}

}  // namespace step_table_internal

// StepCount gives the number of steps of the table.
template <const auto& kTable>
constexpr std::size_t StepCount() {
    return std::extent<std::remove_reference_t<decltype(kTable)>>::value;
}

template <const auto& kTable, class Visit>
inline void ForEachStep(Visit&& visit) {
    step_table_internal::VisitEach(visit, std::make_index_sequence<StepCount<kTable>()>());
}

}  // namespace FreeFormSearch
