// One local day of the line as the ledger's job records make it: the jobs that ended, the
// passes and the first-pass yield, per station and per hour, and the outcome codes counted.
// The rules are ledger stats' (ledger/ledger.h DayStats): a job counts once it has ended; a
// board's first attempt is its earliest job of the day (at the station, for a station's
// figures; at any station, for the day's); a job without a board is a first attempt of its
// own; the operator's mark-used records are no jobs. A day is the local calendar day of the
// jobs' start; only that day's records are read (through the index on start times).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cli/local_time.h"
#include "ledger/ledger.h"

namespace qm::cli {

struct YieldCount {
  std::int64_t jobs = 0;    // ended jobs
  std::int64_t passed = 0;  // of them ended "ok"
  std::int64_t first_attempts = 0;
  std::int64_t first_passed = 0;
  // first_passed / first_attempts; 0 when there was none.
  double FirstPassYield() const;
};

struct StationDay {
  std::string station;  // the host the jobs ran on
  YieldCount count;
};

struct HourDay {
  int hour = 0;  // local hour of the jobs' start, 0 to 23
  std::int64_t jobs = 0;
  std::int64_t passed = 0;
};

struct OutcomeCount {
  std::string outcome;  // the stable outcome code
  std::int64_t count = 0;
};

// A job of the day that ended with another outcome than "ok".
struct FailedJob {
  std::int64_t job = 0;
  std::string ended;  // UTC, as the ledger writes it
  std::string station;
  std::string board;
  std::string outcome;
  std::optional<std::uint8_t> device_byte;  // the byte the device sent with its error, if any
};

// A job of the day that has started and not ended: still running, or it died.
struct RunningJob {
  std::int64_t job = 0;
  std::string started;  // UTC, as the ledger writes it
  std::string station;
  std::string board;
};

// How long a job runs before the summary lists it as overdue: no job of the line takes an
// hour, so one still open after it has most likely died (its end was never recorded).
inline constexpr std::time_t kOverdueSeconds = 3600;

// The most failures a summary lists.
inline constexpr std::size_t kLastFailures = 10;

struct DaySummary {
  std::string day;  // local date, "2026-12-15"
  YieldCount total;
  // Boards whose last ended job of the day passed, of the boards with an ended job (each job
  // without a board counted as a board of its own); 0 when there was none.
  double final_yield = 0;
  double mean_cycle_seconds = 0;  // from start to end, over the ended jobs; 0 when none
  std::int64_t macs_given = 0;    // MAC jobs that ended "ok"
  std::int64_t free_macs = 0;
  std::vector<StationDay> stations;    // by station name's bytes
  std::vector<HourDay> hours;          // the hours with jobs, in order
  std::vector<OutcomeCount> outcomes;  // most frequent first, then by code
  std::vector<FailedJob> failures;     // the last kLastFailures to end, the latest first
  std::int64_t running = 0;            // jobs started and not ended
  // Of them those started more than kOverdueSeconds before the summary was made, oldest first.
  std::vector<RunningJob> overdue;
};

// The day's figures from the job records and the ledger's stats (free MACs), made at `now`.
ledger::LedgerResult<DaySummary> SummarizeDay(ledger::Ledger& ledger, const std::string& day,
                                              std::time_t now = std::time(nullptr));

// The summary as one JSON object: day, jobs, passed, first_pass_yield, final_yield,
// mean_cycle_seconds, macs_given, free_macs,
// stations [{station, jobs, passed, first_pass_yield}], hours [{hour, jobs, passed}] and
// outcomes [{outcome, count}], failures [{job, ended, station, board, outcome}], running and
// overdue [{job, started, station, board}]; yields as fractions from 0 to 1.
std::string SummaryJson(const DaySummary& summary);

// The summary for the terminal (ledger stats --day): one line a figure ("jobs: 3"), then,
// each after a blank line, a table of the stations (jobs, passed, first-pass yield) and one of
// the outcome codes counted; yields as percentages with one decimal. The running jobs and the
// overdue among them are figures of their own.
std::string SummaryTable(const DaySummary& summary);

}  // namespace qm::cli
