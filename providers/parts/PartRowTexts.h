// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

#include <ffsearch/host/mfc/CArray.h>

namespace FreeFormSearch {

// PinList gives "number(type)" for each pin, separated by single spaces: pins 1 and 2 of types IN
// and OUT give "1(IN) 2(OUT)". A pin without a type gets empty parentheses: the lists may differ in
// length, as a damaged or foreign parts database may give them, and the row is still delivered.
std::string PinList(const CStringArray& numbers, const CStringArray& types);

}  // namespace FreeFormSearch
