#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/ffsearch/App.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Asked at every redraw, so that the progress line follows a resized terminal.
    const auto terminalWidth = []() -> std::size_t {
        winsize size{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    };
    const int status =
        ffsearch::RunApp(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, terminalWidth);
    std::cout.flush();
    if (std::cout.fail()) {
        // A full disk or a closed pipe: the output is incomplete, which must not pass for success.
        std::cerr << "ffsearch: cannot write to standard output\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
