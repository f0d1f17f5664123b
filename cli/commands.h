// qm5786cli commands, each with its parsed arguments. Each returns the exit status: 0 success,
// 1 failure, 2 usage error.
#pragma once

#include <string>
#include <vector>

namespace qm::cli {

struct ImageArgs {
  std::string file;
  std::string output;  // empty: none
};

// Without either flag: the names alone, one a line.
struct PortsArgs {
  bool long_form = false;  // each port with its description and stable name
  bool json = false;       // a JSON array of the descriptions
};

// --port may be given several times: one job per port, all at once. Each port is named once.
// --json: the jobs' events as JSON Lines on standard output (cli/json_feedback.h).
struct WriteArgs {
  std::vector<std::string> ports;
  std::string file;
  bool json = false;
};

struct MacArgs {
  std::vector<std::string> ports;
  std::vector<std::string> macs;  // XX:XX:XX as typed, one per port in the ports' order
  bool yes = false;
  bool json = false;
};

struct DoctorArgs {
  std::string port;  // empty: every port present
};

int ImageCommand(const ImageArgs& args);
int PortsCommand(const PortsArgs& args);
int WriteCommand(const WriteArgs& args);
int MacCommand(const MacArgs& args);
int DoctorCommand(const DoctorArgs& args);

// Parses the command line and runs the command; help and --version go to stdout (exit 0),
// a usage error to stderr with the usage lines (exit 2).
int Main(int argc, char** argv);

}  // namespace qm::cli
