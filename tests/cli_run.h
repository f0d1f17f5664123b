// qm5786cli as a child process with its standard error collected, for the tests that drive
// whole jobs over pseudo-terminals.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::test {

struct CliRun {
  std::string err;     // everything written to standard error
  int exit_code = -1;  // -1 when ended by a signal
  double seconds = 0;
  long max_rss_kb = 0;  // the program's largest resident size, in KiB
};

// Runs qm5786cli with the arguments, standard input and output on /dev/null, and a fresh
// default MAC ledger (TestEnvironment), or the data folder `data_home` when given, and
// `environment` ("NAME=value") on top. `watch`, when given, is called with each new piece of
// standard error and every 20 ms while the program runs (to send it a signal, or look at it
// while it is alive).
CliRun RunCli(const std::vector<std::string>& cli_args,
              const std::function<void(pid_t pid, const std::string& err)>& watch = {},
              const std::filesystem::path& data_home = {},
              const std::vector<std::string>& environment = {});

// A finished qm5786cli run with both of its outputs.
struct CliOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs qm5786cli with the arguments in this process's environment, standard output and error
// collected through files in `dir` (out.txt, err.txt), and waits for it to end.
CliOutput RunCliCollected(const std::filesystem::path& dir, const std::vector<std::string>& args);

}  // namespace qm::test
