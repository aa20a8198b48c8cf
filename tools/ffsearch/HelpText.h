#pragma once

#include <optional>
#include <string>

#include "tools/ffsearch/Options.h"

namespace ffsearch {

// The reference host's help, made from the definitions in OptionDefs.h: HelpText() is the overview
// (usage, commands, general options, exit status, environment), HelpText(command) that command's
// own help with every option it takes. Each ends with a line break.
std::string HelpText(std::optional<ECommand> topic = std::nullopt);

// VersionText is the answer to --version.
std::string VersionText();

// ManPage gives the manual page ffsearch(1) in roff, from the same definitions as the help:
// filled paragraphs, one tagged paragraph per command and per option; `date` (YYYY-MM-DD) is in its
// title line.
std::string ManPage(const std::string& date);

}  // namespace ffsearch
