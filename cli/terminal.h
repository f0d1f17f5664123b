// Console facts the command line needs; one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdio>

#include "serial/cancel.h"
#include "serial/port.h"

namespace qm::cli {

// True when the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal the stream is attached to; 80 when it is a terminal
// that does not say, 0 when it is no terminal.
std::size_t TerminalColumns(std::FILE* stream);

// Sets the console up for the operator texts (UTF-8 on Windows) and, on POSIX, ignores SIGPIPE:
// output that nobody reads any more fails as an error instead of killing the program mid-job.
// Call first.
void PrepareConsole();

// The most jobs that run at once in one command (one per port).
inline constexpr std::size_t kMaxJobs = 32;

// A job's cancel token and port opener, wired to the signals: the first interrupt, quit,
// termination or hang-up signal (Ctrl+C, Ctrl+Break on Windows) requests the cancel of every
// job; a second one ends the program at once, giving every port that the openers opened back
// as it was found. Jobs running at once take different numbers, below kMaxJobs; call for each
// before the jobs start.
struct SignalledJob {
  const CancelToken& cancel;
  PortOpener open_port;
};
SignalledJob CancelOnSignals(std::size_t job = 0);

// Requests the cancel of every job, as the first signal does (for output that failed).
void CancelEveryJob();

// Keeps the cancel signals away from the calling thread (a job's), so that the handler runs
// on the thread that waits for the jobs.
void BlockCancelSignals();

}  // namespace qm::cli
