// Writes the manual page ffsearch(1), or with the argument "bash-completion" the bash completion
// script, to standard output; the build runs it to make ffsearch.1 and ffsearch.bash.
#include <iostream>
#include <string>

#include "tools/ffsearch/BashCompletion.h"
#include "tools/ffsearch/HelpText.h"

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "man";
    if (what == "man")
        std::cout << ffsearch::ManPage();
    else if (what == "bash-completion")
        std::cout << ffsearch::BashCompletion();
    else {
        std::cerr << "usage: ffsearch_manpage [man|bash-completion]\n";
        return 2;
    }
    return std::cout.good() ? 0 : 1;
}
