// Writes the manual page ffsearch(1), dated with the argument (YYYY-MM-DD), to standard output; the
// build runs it to make ffsearch.1.
#include <iostream>

#include "tools/ffsearch/HelpText.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ffsearch_manpage DATE\n";
        return 2;
    }
    std::cout << ffsearch::ManPage(argv[1]);
    return std::cout.good() ? 0 : 1;
}
