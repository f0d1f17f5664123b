// One job per port, all at once: each on its own thread with its own port, cancel token and
// observer; the operator's output and the --json lines are the only things they share, each
// behind its own lock.
//
// One port: the console observer of a single job, exactly as before. Several ports: on a
// terminal one line per port (its progress and step) redrawn in place, with the messages above
// it; elsewhere every status and message line begins with "<port>: ". Then a summary: port,
// seconds, MAC, outcome (the failing step's message and the closing message).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boot/mac_suffix.h"
#include "job/jobs.h"

namespace qm::cli {

class JsonObserver;

// What one port's job is given.
struct PortRun {
  const std::string& port;
  const JobContext& job;
  JsonObserver* json;  // --json: the port's event stream; null otherwise

  // The job's start event (--json only): its name, its file (none for the MAC job) and the
  // bytes it programs (none when the file cannot be used).
  void Started(std::string_view job_name, std::optional<std::string_view> file,
               std::optional<std::span<const std::uint8_t>> image) const;
};

// Exit status of a run whose jobs were all done, where a MAC job's end did not reach the
// ledger (kept in the spool, or to be recorded by hand).
inline constexpr int kExitNotRecorded = 3;

// How one port's job ended, the MAC it wrote where it had one, and for a MAC job with a ledger
// whether the ledger recorded its end; the board's ID as given and the ledger's number for the
// job, for --json.
struct PortResult {
  JobReport report = {};
  std::optional<MacSuffix> mac = std::nullopt;
  std::optional<bool> recorded = std::nullopt;
  std::string board = {};                          // empty: none given
  std::optional<std::int64_t> job = std::nullopt;  // none: not recorded
};

using PortJob = std::function<PortResult(const PortRun& run)>;

struct RunOptions {
  bool json = false;             // JSON Lines on standard output
  std::FILE* answers = nullptr;  // one port: where a confirmation is answered (a terminal)
  bool assume_yes = false;       // one port: confirmations answered OK without asking
  std::vector<int> bit_rates;    // each port's rate, in the order of the ports (empty: 9600)
  bool fast = false;             // every job waits fast (JobContext::fast)
  std::chrono::seconds wait{0};  // how long each job waits for its board to answer (0: no wait)
  bool verify = false;           // every job checks the flash by the sum checks
};

// Runs the job on every port at once (on its own thread when there are several) and waits for
// all. Several ports answer confirmations OK: the command asks once for all before. Returns 0
// when every job was done and recorded, 1 when one was not done, else kExitNotRecorded.
int RunOnPorts(const std::vector<std::string>& ports, const RunOptions& options,
               const PortJob& job);

}  // namespace qm::cli
