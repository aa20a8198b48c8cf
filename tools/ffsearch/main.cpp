#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ffsearch/App.h"

namespace {

std::size_t TerminalWidth(int fd) {
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // SQLite counts its memory under one process-wide mutex at every allocation, which worker
    // threads that read databases at the same time would queue on; the tool never asks the count.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ffsearch::STerminal terminal;
    terminal.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    // Asked at every redraw, so that the progress line follows a resized terminal.
    terminal.errWidth = [] { return TerminalWidth(STDERR_FILENO); };
    terminal.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (terminal.outIsTerminal)
        terminal.outWidth = ffsearch::TableWidth(std::getenv("COLUMNS"), TerminalWidth(STDOUT_FILENO));
    const int status = ffsearch::RunApp(args, std::cout, std::cerr, terminal);
    std::cout.flush();
    // RunApp reported a failed write itself, with status 2.
    if (std::cout.fail() && status != ffsearch::kExitFailed) {
        // A full disk or a closed pipe: the output is incomplete, which must not pass for success.
        std::cerr << "ffsearch: cannot write to standard output\n";
        return ffsearch::kExitFailed;
    }
    return status;
}
