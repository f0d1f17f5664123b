// One program run to its end or for a bounded time, whichever comes first: no shell, the words
// as its arguments, the standard input empty. Past the bound it is killed (its process group on
// POSIX, so that what it started goes too). One implementation file per platform.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qm::station {

enum class ProcessEnd {
  Exited,      // ended by itself: `exit_code` says how
  Killed,      // still running at the bound, and killed
  NotStarted,  // the program could not be started: `why` in the system's words
  Signalled,   // ended by a signal of another's (POSIX)
};

struct ProcessRun {
  ProcessEnd end = ProcessEnd::NotStarted;
  int exit_code = 0;  // Exited: the program's; Signalled: the signal
  std::string why;    // NotStarted
};

// Runs argv[0] (a path: no search, no shell) with argv as its arguments, and waits up to
// `bound`. Blocks its caller for that long at most (and the kill's wait).
ProcessRun RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds bound);

}  // namespace qm::station
