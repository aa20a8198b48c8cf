#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/ffsearch/App.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = ffsearch::RunApp(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return std::cout.fail() && status == 0 ? 1 : status;
}
