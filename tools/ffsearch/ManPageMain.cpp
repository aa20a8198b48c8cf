// Writes the manual page ffsearch(1), dated with the argument after "man" (YYYY-MM-DD), or with
// the argument "bash-completion" the bash completion script, to standard output; the build runs it
// to make ffsearch.1 and ffsearch.bash.
#include <iostream>
#include <string>

#include "tools/ffsearch/BashCompletion.h"
#include "tools/ffsearch/HelpText.h"

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 3) {
        std::cout << ffsearch::ManPage(argv[2]);
    } else if (what == "bash-completion" && argc == 2) {
        std::cout << ffsearch::BashCompletion();
    } else {
        std::cerr << "usage: ffsearch_manpage man DATE | bash-completion\n";
        return 2;
    }
    return std::cout.good() ? 0 : 1;
}
