#include "testsupport/RunCommand.h"

#include <sys/wait.h>

#include <cstdio>

namespace ffstest {

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    int ended = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        ended = ::pclose(pipe);
    }
    if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return out;
}

}  // namespace ffstest
