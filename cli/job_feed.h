// The ends of jobs as the ledger learns of them, whichever station ended them: a poll reads
// the records of the jobs that started in the last hour (through the index on start times, so
// its cost stays flat with the ledger's history) and hands on each end not told before. A job
// seen running that leaves the window still running is told once as overdue instead (most
// likely it died; its end, should it come, is not told). The first poll only learns what has
// ended already.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ledger/ledger.h"

namespace qm::cli {

class JobFeed {
 public:
  // Reads the ledger once; false when it could not be read (nothing changes then).
  bool Poll(ledger::Ledger& ledger);

  // The number of the next end to come; an end's number is its place in the feed.
  std::int64_t Next() const;
  // Waits up to `timeout_ms` for the end numbered `at` (or a later one still kept) and
  // returns it as a server-sent event, moving `at` past it: "data: " and its job as one line of
  // JSON (cli/job_rows.h JobJson), or for an overdue job "event: overdue" and such a data line,
  // each event ended by a blank line; empty when none came in time. An end too old to be kept
  // any more is skipped.
  std::string WaitFor(std::int64_t& at, int timeout_ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  bool primed_ = false;
  std::map<std::int64_t, std::string> told_;  // job number -> its start, for the window
  // The jobs seen running in the window: job number -> its start and its job as JSON.
  std::map<std::int64_t, std::pair<std::string, std::string>> open_;
  std::deque<std::string> ends_;  // the latest events, oldest first
  std::int64_t first_ = 0;        // the number of ends_.front()
};

}  // namespace qm::cli
