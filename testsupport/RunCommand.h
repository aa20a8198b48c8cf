#pragma once

#include <string>

namespace ffstest {

// RunCommand runs `command` through the shell and gives what it wrote to standard output; `status`,
// when given, gets its exit status (-1 when it did not exit by itself).
std::string RunCommand(const std::string& command, int* status = nullptr);

}  // namespace ffstest
