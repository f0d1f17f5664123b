#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/job_rows.h"
#include "cli/signal_limits.h"
#include "feedback/escaped_text.h"
#include "feedback/ledger_texts.h"
#include "feedback/outcome_texts.h"
#include "feedback/texts.h"
#include "ledger/open_ledger.h"

namespace qm::cli {

namespace {

using namespace qm::ledger;

// "qm5786cli: <text>" on standard error.
void Complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(), text.c_str());
}

// Exit status for a refusal: 2 when the build has no such ledger, else 1.
int Refused(Status status, const std::string& text) {
  if (status == Status::NotAvailable) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 2;
  }
  Complain(text);
  return 1;
}

std::string RangeText(const std::optional<Range>& range) {
  if (!range) return std::string(text::kLedgerNoRangeYet);
  return FormatMacSuffix(range->first) + "-" + FormatMacSuffix(range->last);
}

void PrintStats(const Stats& stats) {
  std::printf("%s%s\nfree: %lld\nreserved: %lld\nused: %lld\npossibly written: %lld\n",
              std::string(text::kLedgerStatsHeader).c_str(), RangeText(stats.range).c_str(),
              static_cast<long long>(stats.free), static_cast<long long>(stats.reserved),
              static_cast<long long>(stats.used), static_cast<long long>(stats.possibly_written));
}

void PrintEntries(const std::vector<Entry>& entries, bool csv) {
  if (csv) {
    std::string out = std::string(text::kLedgerListHeader) + "\n";
    for (const Entry& e : entries)
      out += CsvLine({FormatMacSuffix(e.suffix), std::string(StateName(e.state)),
                      EscapedText(e.job.port), EscapedText(e.job.host), EscapedText(e.job.user),
                      e.started, e.ended, EscapedText(e.outcome)});
    std::fwrite(out.data(), 1, out.size(), stdout);
    return;
  }
  // Columns padded to their widest value; the outcome last.
  std::vector<std::array<std::string, 8>> rows;
  rows.push_back({"suffix", "state", "port", "host", "user", "started", "ended", "outcome"});
  for (const Entry& e : entries)
    rows.push_back({FormatMacSuffix(e.suffix), std::string(StateName(e.state)),
                    EscapedText(e.job.port), EscapedText(e.job.host), EscapedText(e.job.user),
                    e.started, e.ended.empty() ? "-" : e.ended, EscapedText(e.outcome)});
  std::array<std::size_t, 8> width{};
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
      line += row[i] + std::string(width[i] - row[i].size() + 2, ' ');
    line += row.back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

// "12:00:05: reserved -> free": the operator's word and what it changed (`before`: the entry
// as it was, none when it could not be read).
void PrintChange(const MacSuffix& suffix, const std::optional<Entry>& before, const Entry& after) {
  std::printf("%s: %s -> %s\n", FormatMacSuffix(suffix).c_str(),
              std::string(StateName(before ? before->state : after.state)).c_str(),
              std::string(StateName(after.state)).c_str());
}

// Every column as JSON or CSV, else the table: ledger board's with each job's firmware.
void PrintJobs(const std::vector<JobRow>& rows, const LedgerArgs& args) {
  const std::string shown = args.json                            ? JobsJson(rows)
                            : args.csv                           ? JobsCsv(rows)
                            : args.action == LedgerAction::Board ? BoardTable(rows)
                                                                 : JobsTable(rows);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

}  // namespace

int LedgerCommand(const LedgerArgs& args) {
  // Only init makes a ledger that is not there yet (the default file is always made).
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(
      args.location, args.action == LedgerAction::Init ? IfMissing::Create : IfMissing::Refuse,
      LimitsStoppedBySignals(), OutcomeFromText);
  if (!opened.ok() && args.action == LedgerAction::Sync && opened.status == Status::Unreachable) {
    // Nothing can be sent: at least what waits.
    if (const std::optional<KeptForServer> kept = KeptForLocation(args.location))
      std::printf("%s%s: %d\n", std::string(text::kLedgerSyncLeft).c_str(), kept->spool.c_str(),
                  kept->ends);
  }
  if (!opened.ok()) return Refused(opened.status, OpenRefusalText(opened, args.location));
  Ledger& ledger = *opened.value;
  switch (args.action) {
    case LedgerAction::Init: {
      const LedgerResult<Stats> stats = ledger.SetRange(args.range);
      if (!stats.ok()) return Refused(stats.status, RefusalText(stats));
      PrintStats(stats.value);
      return 0;
    }
    case LedgerAction::List: {
      const LedgerResult<std::vector<Entry>> entries = ledger.List();
      if (!entries.ok()) return Refused(entries.status, RefusalText(entries));
      PrintEntries(entries.value, args.csv);
      return 0;
    }
    case LedgerAction::Stats: {
      const LedgerResult<Stats> stats = ledger.GetStats();
      if (!stats.ok()) return Refused(stats.status, RefusalText(stats));
      const LedgerResult<std::vector<DayStats>> days = ledger.DailyStats();
      if (!days.ok()) return Refused(days.status, RefusalText(days));
      PrintStats(stats.value);
      std::printf("%s", DailyTable(days.value).c_str());
      return 0;
    }
    case LedgerAction::Jobs: {
      const LedgerResult<std::vector<JobRow>> rows = ledger.Jobs(args.filter);
      if (!rows.ok()) return Refused(rows.status, RefusalText(rows));
      PrintJobs(rows.value, args);
      return 0;
    }
    case LedgerAction::Board: {
      const LedgerResult<std::vector<JobRow>> rows = ledger.BoardHistory(args.filter.board);
      if (!rows.ok()) return Refused(rows.status, RefusalText(rows));
      PrintJobs(rows.value, args);
      return 0;
    }
    case LedgerAction::Sync: {
      const LedgerResult<SyncReport> synced = ledger.Sync();
      // Beside a refusal, only a count of ends that did go.
      if (synced.ok() || synced.value.sent > 0)
        std::printf("%s%d\n", std::string(text::kLedgerSyncSent).c_str(), synced.value.sent);
      if (synced.value.left > 0)
        std::printf("%s%s: %d\n", std::string(text::kLedgerSyncLeft).c_str(),
                    synced.value.spool.c_str(), synced.value.left);
      if (!synced.ok()) return Refused(synced.status, RefusalText(synced));
      return 0;
    }
    case LedgerAction::Check: {
      const LedgerResult<std::optional<Why>> checked = ledger.Check();
      if (!checked.ok()) return Refused(checked.status, RefusalText(checked));
      if (!checked.value) {
        std::printf("%s\n", std::string(text::kLedgerCheckOk).c_str());
        return 0;
      }
      std::printf("%s%s\n", std::string(text::kLedgerCheckDamaged).c_str(),
                  WhyText(*checked.value).c_str());
      return 1;
    }
    case LedgerAction::MarkUsed: {
      const LedgerResult<std::optional<Entry>> before = ledger.Find(args.suffix);
      const LedgerResult<Entry> marked = ledger.MarkUsed(args.suffix, ThisStation(""), args.reason);
      if (!marked.ok()) return Refused(marked.status, RefusalText(marked, args.suffix));
      PrintChange(args.suffix, before.value, marked.value);
      return 0;
    }
    case LedgerAction::Release: {
      const LedgerResult<std::optional<Entry>> before = ledger.Find(args.suffix);
      const LedgerResult<Entry> released = ledger.Release(args.suffix, args.force);
      if (!released.ok()) return Refused(released.status, RefusalText(released, args.suffix));
      PrintChange(args.suffix, before.value, released.value);
      return 0;
    }
  }
  return 2;
}

}  // namespace qm::cli
