// qm5786sim as a child process, for tests over a real pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qm::test {

class SimProcess {
 public:
  // Starts qm5786sim with the arguments and waits for its terminal path (first output line).
  // Its standard error goes to err_path when given.
  explicit SimProcess(const std::vector<std::string>& args, const std::string& err_path = "");
  ~SimProcess();  // SIGTERM and wait
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends SIGTERM and returns the exit status (-1 if it did not exit normally in 5 s).
  int Stop();
  // Waits up to timeout_ms for the next line of output (a new terminal after a hang-up).
  std::string NextLine(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string port_;
};

}  // namespace qm::test
