#pragma once

#include <string>

#include "tools/ffsearch/Options.h"

namespace ffsearch {

// The reference host's help: HelpText(Help) is the overview (usage, commands, exit status),
// HelpText(command) that command's own help with its options. Each ends with a line break.
std::string HelpText(ECommand topic);

// VersionText is the answer to --version.
std::string VersionText();

// ManPage gives the manual page ffsearch(1) in roff, made from the same texts as the help, with
// `date` (YYYY-MM-DD) in its title line.
std::string ManPage(const std::string& date);

}  // namespace ffsearch
