// qm5786cli commands. Each takes the arguments after the command name and returns the exit
// status: 0 success, 1 failure, 2 usage error.
#pragma once

#include <string>
#include <vector>

namespace qm::cli {

using Args = std::vector<std::string>;

int ImageCommand(const Args& args);
int PortsCommand(const Args& args);
int WriteCommand(const Args& args);
int MacCommand(const Args& args);

// Prints the usage line to stderr and returns 2.
int Usage();

}  // namespace qm::cli
