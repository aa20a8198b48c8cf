#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffsearch/ProgressLine.h"

namespace ffsearch {

// RunApp is the reference host's command line: it runs the command that `args` (without the
// program name) asks for, writes results to `out` and messages to `err`, and gives the exit status:
// 0 done, 1 the library, a file it names or a data source cannot be used, 2 a wrong command line;
// for `check`, 0 no error found, 1 errors found, 2 it could not check.
// `errIsTerminal` allows the progress line; `terminalWidth` gives the width of that terminal.
int RunApp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
           CProgressLine::Width terminalWidth = {});

}  // namespace ffsearch
