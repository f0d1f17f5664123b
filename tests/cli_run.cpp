#include "tests/cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/test_util.h"

namespace qm::test {

using Clock = std::chrono::steady_clock;

CliRun RunCli(const std::vector<std::string>& cli_args,
              const std::function<void(pid_t pid, const std::string& err)>& watch,
              const std::filesystem::path& data_home,
              const std::vector<std::string>& environment_on_top) {
  CliRun run;
  std::vector<std::string> args = {QM_CLI};
  args.insert(args.end(), cli_args.begin(), cli_args.end());
  // A fresh default ledger, or the station's; a fresh settings folder unless given on top.
  TestEnvironment environment(data_home, environment_on_top);
  int err_pipe[2];
  // Close-on-exec: programs that other threads start meanwhile must not hold the pipe open.
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  // Made before the fork: the child of a program with other threads may not allocate.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    execve(argv[0], argv.data(), environment.get());
    _exit(127);
  }
  close(err_pipe[1]);
  bool ended = false;  // the program closed its standard error
  for (auto last = Clock::now(); Clock::now() - last < std::chrono::seconds(100);) {
    pollfd p{err_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[1024];
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k <= 0) {
        ended = true;
        break;
      }
      run.err.append(buf, static_cast<std::size_t>(k));
      last = Clock::now();
    }
    if (watch) watch(pid, run.err);
  }
  close(err_pipe[0]);
  // Silent for 100 s: a hung program fails its test (exit code -1) rather than hanging it.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.max_rss_kb = usage.ru_maxrss;
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

CliOutput RunCliCollected(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QM_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  Child child(argv, out, err);
  // Wait before reading: the files are complete only once the program has ended.
  const int status = child.Wait();
  return {status, ReadFile(out), ReadFile(err)};
}

}  // namespace qm::test
