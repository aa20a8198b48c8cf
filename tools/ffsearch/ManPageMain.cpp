// Writes the manual page ffsearch(1) to standard output; the build runs it to make ffsearch.1.
#include <iostream>

#include "tools/ffsearch/HelpText.h"

int main() {
    std::cout << ffsearch::ManPage();
    return std::cout.good() ? 0 : 1;
}
