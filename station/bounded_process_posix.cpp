#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "station/bounded_process.h"

extern char** environ;

namespace qm::station {

namespace {

ProcessRun Ended(int status) {
  ProcessRun run;
  if (WIFEXITED(status)) {
    run.end = ProcessEnd::Exited;
    run.exit_code = WEXITSTATUS(status);
  } else {
    run.end = ProcessEnd::Signalled;
    run.exit_code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return run;
}

}  // namespace

ProcessRun RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds bound) {
  ProcessRun run;
  if (argv.empty()) {
    run.why = std::strerror(ENOENT);
    return run;
  }
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attributes);
  // A group of its own: the kill reaches whatever the program started; the default signal
  // actions, whatever this program set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    run.why = std::strerror(spawned);
    return run;
  }
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return Ended(status);
    if (done < 0 && errno != EINTR) {
      run.end = ProcessEnd::Signalled;  // reaped by another: its end is unknown
      return run;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.end = ProcessEnd::Killed;
  return run;
}

}  // namespace qm::station
