#pragma once

#include <ostream>
#include <string>

#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/OutputFormats.h"

namespace ffsearch {

// ListSchemes is `ffsearch list --schemes`: it writes the search schemes of the library that
// `options` name, in the library's order, each with whether it is marked as the default and how
// many parts and symbol partitions it lists, in `options.format`: an aligned table "SCHEME  DEFAULT
// PARTS  SYMBOLS", CSV "Scheme,Default,Parts,Symbols" or JSON objects {"scheme", "default",
// "parts", "symbols"}. It needs no scheme of the library to exist. Gives false with the reason in
// `error` when the library cannot be opened.
bool ListSchemes(const SOptions& options, const STableLayout& layout, std::ostream& out, std::string& error);

}  // namespace ffsearch
