// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

#include <ffsearch/host/mfc/CArray.h>

namespace FreeFormSearch {

// Text forms of the list data of a part row. Both accept lists of unequal length, as a damaged or
// foreign parts database may give them, so that a row is always delivered.

// PinList gives "number(type)" for each pin, separated by single spaces: pins 1 and 2 of types IN
// and OUT give "1(IN) 2(OUT)". A pin without a type gets empty parentheses.
std::string PinList(const CStringArray& numbers, const CStringArray& types);

// ValueAt gives entry `index` of `values`, or the empty text when the list is shorter. The text
// lasts while `values` is unchanged.
const std::string& ValueAt(const CStringArray& values, int index);

}  // namespace FreeFormSearch
