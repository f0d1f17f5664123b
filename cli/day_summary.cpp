/*
 * Folds one local day of job records into a DaySummary and renders it as JSON or as terminal text.
 * SummarizeDay reads the ledger's stats and then the day's jobs in a single pass, keeping tallies
 * in local maps as the rows go by; only after the read has succeeded are they turned into the
 * summary's lists, sorted and cut. SummaryJson and SummaryTable take the finished summary and do
 * not go back to the ledger.
 */
#include "cli/day_summary.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/aligned_table.h"
#include "cli/cli_texts.h"
#include "feedback/escaped_text.h"

namespace qm::cli {

namespace {

using namespace qm::ledger;

// The first-pass bookkeeping of one group of jobs (a station, or the whole day): which boards
// have had their first job.
struct FirstAttempts {
  std::set<std::string> boards;
  void Count(const JobRow& row, bool done, bool ok, YieldCount& count) {
    // A board's first row takes its first attempt even while that job still runs, so a later job
    // of the board is no first attempt. Rows have to come oldest first for this to pick the
    // earliest job.
    const bool first = row.record.board.empty() || boards.insert(row.record.board).second;
    if (done) {
      ++count.jobs;
      if (ok) ++count.passed;
    }
    // A board that fails and then passes gives jobs 2, passed 1, first_attempts 1 and first_passed
    // 0.
    if (first && done) {
      ++count.first_attempts;
      if (ok) ++count.first_passed;
    }
  }
};

std::string Percent(double fraction) {
  char text[16];
  // The fraction runs from 0 to 1: 0.75 gives "75.0%".
  std::snprintf(text, sizeof text, "%.1f%%", fraction * 100.0);
  return text;
}

// An aligned table, whole, after a blank line.
template <std::size_t N>
std::string Table(const std::string_view (&names)[N], std::vector<bool> right,
                  const std::vector<std::vector<std::string>>& rows) {
  std::string shown = "\n";
  AlignedTable table(
      {std::begin(names), std::end(names)}, std::move(right),
      [&shown](std::string_view piece) { shown += piece; }, rows.size());
  for (const std::vector<std::string>& row : rows) table.Add(row);
  table.End();
  return shown;
}

}  // namespace

double YieldCount::FirstPassYield() const {
  return first_attempts == 0
             ? 0.0
             : static_cast<double>(first_passed) / static_cast<double>(first_attempts);
}

LedgerResult<DaySummary> SummarizeDay(Ledger& ledger, const std::string& day, std::time_t now) {
  // A day that gives no span is reported as a StorageError without detail, before the ledger is
  // read.
  const std::optional<UtcSpan> span = LocalDaySpan(day);
  if (!span) return Failure{Status::StorageError, {}, {}};
  const LedgerResult<Stats> stats = ledger.GetStats();
  if (!stats.ok()) return Failure{stats.status, stats.detail, {}};
  DaySummary summary;
  summary.day = day;
  summary.free_macs = stats.value.free;
  std::map<std::string, std::pair<FirstAttempts, YieldCount>> stations;
  std::map<int, HourDay> hours;
  std::map<std::string, std::int64_t> outcomes;
  // Kept apart from the stations' own sets: a board run at two stations is a first attempt at each
  // of them but once for the day, so the stations' first attempts can add up to more than the
  // total's.
  FirstAttempts day_firsts;
  std::map<std::string, bool> last_passed;   // board -> its last ended job passed
  std::int64_t loose = 0, loose_passed = 0;  // ended jobs without a board
  double cycle_seconds = 0;
  JobFilter filter;
  filter.since = span->from;
  filter.until = span->until;
  const LedgerResult<std::int64_t> read = ledger.JobsEach(filter, [&](const JobRow& row) {
    // Skipped before any tally, so that such a record touches neither the yields nor the outcome
    // counts.
    if (row.close.code == kMarkedUsedCode) return true;
    const bool done = !row.ended.empty();
    const bool ok = done && row.close.code == "ok";
    day_firsts.Count(row, done, ok, summary.total);
    // Adds the station on its first row, so one whose jobs are all still running is listed too,
    // with 0 jobs.
    auto& [firsts, count] = stations[row.record.station.host];
    firsts.Count(row, done, ok, count);
    if (!done) {
      ++summary.running;
      const std::optional<std::time_t> started = UtcSeconds(row.started);
      // A start that cannot be read leaves the job in running but out of overdue, as does one
      // exactly 3600 seconds old.
      if (started && now - *started > kOverdueSeconds)
        summary.overdue.push_back({row.id, row.started, row.record.station.host, row.record.board});
      // A job without an end stops here: the hours, outcomes, cycle time and final yield cover
      // ended jobs alone.
      return true;
    }
    if (row.record.board.empty()) {
      ++loose;
      if (ok) ++loose_passed;
    } else {
      last_passed[row.record.board] = ok;
    }
    if (ok && row.record.kind == JobKind::Mac) ++summary.macs_given;
    const std::optional<std::time_t> started = UtcSeconds(row.started);
    const std::optional<std::time_t> ended = UtcSeconds(row.ended);
    // A pair of times that cannot be read or runs backwards adds nothing to the sum, so it cannot
    // lower it.
    if (started && ended && *ended >= *started)
      cycle_seconds += static_cast<double>(*ended - *started);
    if (const std::optional<int> hour = LocalHour(row.started)) {
      HourDay& at = hours[*hour];
      at.hour = *hour;
      ++at.jobs;
      if (ok) ++at.passed;
    }
    ++outcomes[row.close.code];
    if (!ok)
      summary.failures.push_back({row.id, row.ended, row.record.station.host, row.record.board,
                                  row.close.code, row.close.device_byte});
    return true;
  });
  if (!read.ok()) return Failure{read.status, read.detail, {}};
  // Board A failing then passing, board B failing and one passed job without a board make 2 of 3,
  // a final yield of about 0.667.
  std::int64_t boards = loose, boards_passed = loose_passed;
  for (const auto& [board, passed] : last_passed) {
    ++boards;
    if (passed) ++boards_passed;
  }
  if (boards > 0)
    summary.final_yield = static_cast<double>(boards_passed) / static_cast<double>(boards);
  if (summary.total.jobs > 0)
    summary.mean_cycle_seconds = cycle_seconds / static_cast<double>(summary.total.jobs);
  // The maps hand out stations, hours and codes in key order, which the lists take over.
  for (auto& [station, kept] : stations) summary.stations.push_back({station, kept.second});
  for (auto& [hour, at] : hours) summary.hours.push_back(at);
  for (auto& [code, n] : outcomes) summary.outcomes.push_back({code, n});
  // Compares the UTC strings as text, which is time order while they share one fixed-width form.
  // The sort must come before the cut, which would otherwise drop later failures.
  std::stable_sort(summary.failures.begin(), summary.failures.end(),
                   [](const FailedJob& a, const FailedJob& b) { return a.ended > b.ended; });
  if (summary.failures.size() > kLastFailures) summary.failures.resize(kLastFailures);
  // Stable, so codes with equal counts keep the map's order by code.
  std::stable_sort(summary.outcomes.begin(), summary.outcomes.end(),
                   [](const OutcomeCount& a, const OutcomeCount& b) { return a.count > b.count; });
  return {Status::Ok, std::move(summary), {}, {}};
}

std::string SummaryJson(const DaySummary& summary) {
  using Json = nlohmann::ordered_json;
  Json out = Json::object();
  out["day"] = summary.day;
  out["jobs"] = summary.total.jobs;
  out["passed"] = summary.total.passed;
  out["first_pass_yield"] = summary.total.FirstPassYield();
  out["final_yield"] = summary.final_yield;
  out["mean_cycle_seconds"] = summary.mean_cycle_seconds;
  out["macs_given"] = summary.macs_given;
  out["free_macs"] = summary.free_macs;
  // Set before the loop so that a day without stations gives [] and not a missing key; the other
  // lists do the same.
  out["stations"] = Json::array();
  for (const StationDay& s : summary.stations)
    out["stations"].push_back({{"station", EscapedText(s.station)},
                               {"jobs", s.count.jobs},
                               {"passed", s.count.passed},
                               {"first_pass_yield", s.count.FirstPassYield()}});
  out["hours"] = Json::array();
  for (const HourDay& h : summary.hours)
    out["hours"].push_back({{"hour", h.hour}, {"jobs", h.jobs}, {"passed", h.passed}});
  out["outcomes"] = Json::array();
  for (const OutcomeCount& o : summary.outcomes)
    out["outcomes"].push_back({{"outcome", EscapedText(o.outcome)}, {"count", o.count}});
  out["failures"] = Json::array();
  for (const FailedJob& f : summary.failures)
    out["failures"].push_back({{"job", f.job},
                               {"ended", f.ended},
                               {"station", EscapedText(f.station)},
                               {"board", EscapedText(f.board)},
                               {"outcome", EscapedText(f.outcome)},
                               {"device_byte", f.device_byte ? Json(*f.device_byte) : Json()}});
  out["running"] = summary.running;
  out["overdue"] = Json::array();
  for (const RunningJob& r : summary.overdue)
    out["overdue"].push_back({{"job", r.job},
                              {"started", r.started},
                              {"station", EscapedText(r.station)},
                              {"board", EscapedText(r.board)}});
  // Gives one line without indentation. With its default settings dump() throws on a string that
  // is not valid UTF-8.
  return out.dump();
}

// The hours and the failures appear only in the JSON form; overdue jobs are given here as a count.
std::string SummaryTable(const DaySummary& summary) {
  char cycle[32];
  std::snprintf(cycle, sizeof cycle, "%.1f s", summary.mean_cycle_seconds);
  std::string shown;
  auto line = [&shown](std::string_view name, const std::string& value) {
    shown.append(name).append(": ").append(value).append("\n");
  };
  line(text::kDayFigureDay, summary.day);
  line(text::kDayFigureJobs, std::to_string(summary.total.jobs));
  line(text::kDayFigurePassed, std::to_string(summary.total.passed));
  line(text::kDayFigureFirstPass, Percent(summary.total.FirstPassYield()));
  line(text::kDayFigureFinal, Percent(summary.final_yield));
  line(text::kDayFigureCycle, cycle);
  line(text::kDayFigureMacs, std::to_string(summary.macs_given));
  line(text::kDayFigureFree, std::to_string(summary.free_macs));
  line(text::kDayFigureRunning, std::to_string(summary.running));
  line(text::kDayFigureOverdue, std::to_string(summary.overdue.size()));
  if (!summary.stations.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const StationDay& s : summary.stations)
      rows.push_back({EscapedText(s.station), std::to_string(s.count.jobs),
                      std::to_string(s.count.passed), Percent(s.count.FirstPassYield())});
    shown += Table(text::kDayStationsHeader, {false, true, true, true}, rows);
  }
  if (!summary.outcomes.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const OutcomeCount& o : summary.outcomes)
      rows.push_back({EscapedText(o.outcome), std::to_string(o.count)});
    shown += Table(text::kDayOutcomesHeader, {false, true}, rows);
  }
  return shown;
}

}  // namespace qm::cli
