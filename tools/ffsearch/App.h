#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tools/ffsearch/ProgressLine.h"

namespace ffsearch {

// The exit status of a run, as scripts read it.
constexpr int kExitDone = 0;      // done; for search: at least one row found
constexpr int kExitNotFound = 1;  // search found no row; check found an error
constexpr int kExitFailed = 2;    // the command could not do its job

// STerminal says what the output streams are connected to. `errIsTerminal` allows the progress
// line; `errWidth` gives that terminal's width; `outIsTerminal` says that standard output is a
// terminal, `outWidth` its width (0: unknown or not a terminal), which tables then fit.
struct STerminal {
    bool errIsTerminal = false;
    CProgressLine::Width errWidth;
    bool outIsTerminal = false;
    std::size_t outWidth = 0;
};

// TableWidth gives the width of the terminal that tables on standard output fit: `columns` (the
// environment's COLUMNS) when it is a number from 1 to 99999, as ls reads it, else `reported`
// (what the terminal says; 0: unknown).
std::size_t TableWidth(const char* columns, std::size_t reported);

// RunApp is the reference host's command line: it runs the command that `args` (without the
// program name) asks for, writes results to `out` and messages to `err`, and gives the exit status.
// Output that cannot be written ends the run at once with one message and status 2.
int RunApp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const STerminal& terminal = {});

}  // namespace ffsearch
