/*
 * Forks a child with its standard output on a pipe and reads that pipe line by line under a
 * deadline. The constructor takes the first line as the port name, and later NextLine calls go on
 * from the same buffer. Stop ends and reaps the child; the destructor calls it before closing the
 * pipe.
 */
#include "tests/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qm::test {

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& err_path) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");  // not inherited by others
  // Everything the child needs is made before the fork: in a program with other threads, the
  // child may not allocate (another thread may hold the allocator's lock at the fork, for ever).
  std::string exe = QM_SIM;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The duplicate does not carry the close-on-exec flag, so descriptor 1 stays open across
    // execv.
    dup2(fds[1], 1);
    if (!err_path.empty()) {
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
    }
    close(fds[0]);
    close(fds[1]);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // With this end still open in the parent, read would not report end of file once the child has
  // exited.
  close(fds[1]);
  out_ = fds[0];
  port_ = NextLine(5000);
  if (port_.empty()) throw std::runtime_error("qm5786sim printed no terminal");
}

SimProcess::~SimProcess() {
  Stop();
  if (out_ >= 0) close(out_);
}

std::string SimProcess::NextLine(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      // Text after the newline stays for the next call: "a\nb\n" gives "a" now and leaves "b\n".
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return {};
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return {};
    char buf[256];
    ssize_t k = read(out_, buf, sizeof buf);
    if (k <= 0) return {};
    buffer_.append(buf, static_cast<std::size_t>(k));
  }
}

int SimProcess::Stop() {
  // A completed Stop leaves pid_ at -1, so the destructor's later call ends here and signals no
  // reaped pid.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

}  // namespace qm::test
