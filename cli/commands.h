// qm5786cli commands, each with its parsed arguments. Each returns the exit status: 0 success,
// 1 failure, 2 usage error.
#pragma once

#include <string>

namespace qm::cli {

struct ImageArgs {
  std::string file;
  std::string output;  // empty: none
};

struct WriteArgs {
  std::string port;
  std::string file;
};

struct MacArgs {
  std::string port;
  std::string mac;  // XX:XX:XX as typed
  bool yes = false;
};

int ImageCommand(const ImageArgs& args);
int PortsCommand();
int WriteCommand(const WriteArgs& args);
int MacCommand(const MacArgs& args);

// Parses the command line and runs the command; help and --version go to stdout (exit 0),
// a usage error to stderr with the usage lines (exit 2).
int Main(int argc, char** argv);

}  // namespace qm::cli
