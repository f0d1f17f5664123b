// Helpers that start other programs: POSIX only.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/test_util.h"

namespace qm::test {

// Returns -1 both when popen fails, leaving `out` untouched, and when the shell dies by a signal.
// Standard error is not captured.
int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  int status = pclose(pipe);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qm::test

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

extern char** environ;

namespace qm::test {

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied before the change below, since setenv may invalidate the pointer getenv returned.
  if (const char* before = std::getenv(name_.c_str())) before_ = before;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedVariable::~ScopedVariable() {
  if (before_)
    setenv(name_.c_str(), before_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TestEnvironment::TestEnvironment(const std::filesystem::path& data_home,
                                 const std::vector<std::string>& extra) {
  // Keeps the "=", so "A=1" gives "A=" and cannot match "AB=1". Without a "=", npos + 1 wraps to 0
  // and the name is empty.
  auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
  auto named = [&](const std::vector<std::string>& entries, std::string_view entry) {
    for (const std::string& other : entries)
      if (name(other) == name(entry)) return true;
    return false;
  };
  // Each name once: `extra` first, then the fresh folders, then what is not replaced.
  entries_ = extra;
  for (const std::string& fresh :
       {"XDG_DATA_HOME=" + (data_home.empty() ? data_home_.path() : data_home).string(),
        "XDG_CONFIG_HOME=" + config_home_.path().string()})
    if (!named(entries_, fresh)) entries_.push_back(fresh);
  // A snapshot, so inherited entries are checked only against the names set above. The ledger
  // filter applies to inherited entries alone: one given in `extra` stays.
  const std::vector<std::string> set = entries_;
  for (char** e = environ; *e; ++e)
    if (name(*e) != "QM5786_LEDGER=" && !named(set, *e)) entries_.emplace_back(*e);
  // Taken only once `entries_` is complete, because growing the vector could move the strings and
  // leave these pointers dangling.
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

Child::Child(const std::vector<std::string>& argv, const std::string& out_path,
             const std::string& err_path, const std::vector<std::string>& environment)
    : environment_({}, environment) {
  // Made before the fork: the child of a program with other threads may not allocate.
  std::vector<std::string> copy = argv;
  // Points into `copy`, which must outlive the execve call. That call does not search PATH, so
  // argv[0] has to be a usable path.
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(args[0], args.data(), environment_.get());
    // _exit skips the exit handlers and stdio buffers inherited from the test program; exit would
    // run them twice.
    _exit(127);
  }
}

// Reaps the child before the members go, so its temporary folders outlast it.
Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait(5000);
  }
}

int Child::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // On time-out, SIGKILL and then a blocking waitpid, so no zombie stays behind.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once reaped, the number may be reused, so later calls must not signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The guard matters: kill with -1 would signal every process the user may signal.
void Child::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

}  // namespace qm::test
