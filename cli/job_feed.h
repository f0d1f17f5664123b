// The ends of jobs as the ledger learns of them, whichever station ended them: a poll reads
// the records of the jobs that started in the last hour (through the index on start times, so
// its cost stays flat with the ledger's history) and hands on each end not told before. A job
// that ran longer than that window is not told. The first poll only learns what has ended
// already.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "ledger/ledger.h"

namespace qm::cli {

class JobFeed {
 public:
  // Reads the ledger once; false when it could not be read (nothing changes then).
  bool Poll(ledger::Ledger& ledger);

  // The number of the next end to come; an end's number is its place in the feed.
  std::int64_t Next() const;
  // Waits up to `timeout_ms` for the end numbered `at` (or a later one still kept) and
  // returns its job as one line of JSON (cli/job_rows.h JobJson), moving `at` past it; empty
  // when none came in time. An end too old to be kept any more is skipped.
  std::string WaitFor(std::int64_t& at, int timeout_ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  bool primed_ = false;
  std::map<std::int64_t, std::string> told_;  // job number -> its start, for the window
  std::deque<std::string> ends_;              // the latest ends, oldest first
  std::int64_t first_ = 0;                    // the number of ends_.front()
};

}  // namespace qm::cli
