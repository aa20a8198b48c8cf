#pragma once

#include <string>

namespace ffsearch {

// BashCompletion gives the bash completion script of ffsearch, made from the definitions in
// OptionDefs.h: after a command its options; after an option its value (files, output formats,
// the data sources of the library named on the command line, which it asks `ffsearch list`); after
// show the data sources, after help the commands. Handles "--format=VALUE" whether or not '='
// breaks words (COMP_WORDBREAKS).
std::string BashCompletion();

}  // namespace ffsearch
