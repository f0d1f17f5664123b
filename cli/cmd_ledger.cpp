#include <cstdio>
#include <utility>

#include "cli/aligned_table.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/day_summary.h"
#include "cli/job_rows.h"
#ifdef QM_LEDGER_SERVE
#include "cli/serve_module.h"
#endif
#include "cli/serve_access.h"
#include "cli/signal_limits.h"
#include "feedback/escaped_text.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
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
  // This text goes out as it stands, without the program name that Complain puts in front.
  if (status == Status::NotAvailable) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 2;
  }
  Complain(text);
  return 1;
}

std::string RangeText(const std::optional<Range>& range) {
  if (!range) return std::string(text::kLedgerNoRangeYet);
  // Both ends belong to the text, for example "12:34:00-12:34:FF".
  return FormatMacSuffix(range->first) + "-" + FormatMacSuffix(range->last);
}

void PrintStats(const Stats& stats) {
  std::printf("%s%s\nfree: %lld\nreserved: %lld\nused: %lld\npossibly written: %lld\n",
              std::string(text::kLedgerStatsHeader).c_str(), RangeText(stats.range).c_str(),
              static_cast<long long>(stats.free), static_cast<long long>(stats.reserved),
              static_cast<long long>(stats.used), static_cast<long long>(stats.possibly_written));
}

// Standard output, piece by piece.
void ToStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// A listing goes on while standard output takes its rows: a reader that went away (`| head`)
// ends it (SIGPIPE is ignored, so the writes fail instead).
bool StdoutTakes() {
  return !std::ferror(stdout);
}

// Every suffix a job touched, as CSV or a table (the outcome last), each row written as read.
LedgerResult<std::int64_t> PrintEntries(Ledger& ledger, bool csv) {
  bool headed = false;  // nothing is written before the first row or the end
  auto head = [&] {
    if (!std::exchange(headed, true) && csv) ToStdout(std::string(text::kLedgerListHeader) + "\n");
  };
  AlignedTable table(std::vector<std::string>(std::begin(text::kLedgerListTableHeader),
                                              std::end(text::kLedgerListTableHeader)),
                     std::vector<bool>(std::size(text::kLedgerListTableHeader), false), ToStdout);
  const LedgerResult<std::int64_t> listed = ledger.ListEach([&](const Entry& e) {
    head();
    std::vector<std::string> cells = {FormatMacSuffix(e.suffix),
                                      std::string(StateName(e.state)),
                                      EscapedText(e.job.port),
                                      EscapedText(e.job.host),
                                      EscapedText(e.job.user),
                                      e.started,
                                      e.ended,
                                      EscapedText(e.outcome),
                                      EscapedText(e.board),
                                      e.released.at,
                                      EscapedText(e.released.by),
                                      EscapedText(e.released.reason)};
    if (csv) {
      ToStdout(CsvLine(cells));
    } else {
      if (cells[6].empty()) cells[6] = "-";  // ended
      table.Add(cells);
    }
    return StdoutTakes();
  });
  if (listed.ok()) head();
  if (!csv && headed) table.End();
  return listed;
}

// "12:00:05: reserved -> free": the operator's word and what it changed (`before`: the entry
// as it was, none when it could not be read).
void PrintChange(const MacSuffix& suffix, const std::optional<Entry>& before, const Entry& after) {
  std::printf("%s: %s -> %s\n", FormatMacSuffix(suffix).c_str(),
              std::string(StateName(before ? before->state : after.state)).c_str(),
              std::string(StateName(after.state)).c_str());
}

// One area's line of what a board holds now: the job, its firmware or MAC, and its outcome
// where it did not end ok.
std::string HeldLine(std::string_view head, const std::optional<JobRow>& job, bool firmware) {
  std::string line(head);
  if (!job) return line + std::string(text::kLedgerHoldsNothing) + "\n";
  if (job->close.code != "ok") line += text::kLedgerHoldsFailed;
  if (firmware)
    line += EscapedText(job->record.file) + "  " + EscapedText(job->record.image_sha256) + "  ";
  else if (job->mac)
    line += FormatMacAddress(*job->mac) + "  ";
  return line + std::string(text::kLedgerHoldsJob) + std::to_string(job->id) + "\n";
}

// What the board's device holds now (BoardHoldings over its history), before its table; the
// history's read (nothing printed after a failure, or for a board without jobs).
LedgerResult<std::int64_t> PrintHoldings(Ledger& ledger, const std::string& board) {
  ledger::BoardHoldings holds;
  const LedgerResult<std::int64_t> read = ledger.BoardHistoryEach(board, [&](const JobRow& row) {
    holds.Add(row);
    return true;
  });
  if (!read.ok() || read.value == 0) return read;
  ToStdout(std::string(text::kLedgerHoldsNow) + "\n" +
           HeldLine(text::kLedgerHoldsFirmware, holds.firmware(), true) +
           HeldLine(text::kLedgerHoldsMac, holds.mac(), false) + "\n");
  return read;
}

// Every column as JSON or CSV, else the table: ledger board's with each job's firmware. Each
// row is written as read.
template <typename Listing>
LedgerResult<std::int64_t> PrintJobs(const LedgerArgs& args, Listing listing) {
  JobsWriter writer(args.json                            ? JobsForm::Json
                    : args.csv                           ? JobsForm::Csv
                    : args.action == LedgerAction::Board ? JobsForm::BoardTable
                                                         : JobsForm::Table,
                    ToStdout);
  const LedgerResult<std::int64_t> listed = listing([&writer](const JobRow& row) {
    writer.Add(row);
    return StdoutTakes();
  });
  if (listed.ok())
    writer.End();
  else
    writer.Cut();
  return listed;
}

}  // namespace

int LedgerCommand(const LedgerArgs& args) {
  std::optional<std::string> token;
#ifdef QM_LEDGER_SERVE
  ServeLoad serve_module;  // serve: loaded first, before the ledger is opened
#endif
  if (args.action == LedgerAction::Serve) {
#ifndef QM_LEDGER_SERVE
    return Refused(Status::NotAvailable, std::string(text::kCliServeNotBuilt));
#else
    serve_module = LoadServeModule();
    if (!serve_module.serve)
      return Refused(Status::NotAvailable,
                     std::string(text::kCliServeNotLoaded) + serve_module.why);
#endif
    if (!args.token_file.empty()) {
      std::string why;
      token = ReadTokenFile(args.token_file, why);
      if (!token) {
        Complain(std::string(text::kCliTokenFileRefused) + args.token_file + ": " + why);
        return 1;
      }
    }
  }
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
      const LedgerResult<std::int64_t> listed = PrintEntries(ledger, args.csv);
      if (!listed.ok()) return Refused(listed.status, RefusalText(listed));
      return 0;
    }
    case LedgerAction::Stats: {
      if (!args.day.empty()) {
        const LedgerResult<DaySummary> day = SummarizeDay(ledger, args.day);
        if (!day.ok()) return Refused(day.status, RefusalText(day));
        ToStdout(SummaryTable(day.value));
        return 0;
      }
      const LedgerResult<Stats> stats = ledger.GetStats();
      if (!stats.ok()) return Refused(stats.status, RefusalText(stats));
      const LedgerResult<std::vector<DayStats>> days = ledger.DailyStats();
      if (!days.ok()) return Refused(days.status, RefusalText(days));
      PrintStats(stats.value);
      std::printf("%s", DailyTable(days.value).c_str());
      return 0;
    }
    case LedgerAction::Jobs: {
      const LedgerResult<std::int64_t> listed = PrintJobs(
          args,
          [&](const RowVisitor<JobRow>& visit) { return ledger.JobsEach(args.filter, visit); });
      if (!listed.ok()) return Refused(listed.status, RefusalText(listed));
      return 0;
    }
    case LedgerAction::Board: {
      if (!args.json && !args.csv) {
        const LedgerResult<std::int64_t> held = PrintHoldings(ledger, args.filter.board);
        if (!held.ok()) return Refused(held.status, RefusalText(held));
      }
      const LedgerResult<std::int64_t> listed =
          PrintJobs(args, [&](const RowVisitor<JobRow>& visit) {
            return ledger.BoardHistoryEach(args.filter.board, args.filter, visit);
          });
      if (!listed.ok()) return Refused(listed.status, RefusalText(listed));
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
    case LedgerAction::Serve: {
#ifdef QM_LEDGER_SERVE
      ServeArgs serve;
      serve.listen = *ParseListen(args.listen);
      serve.token = token;
      return serve_module.serve(ledger, serve, CancelOnSignals(0).cancel);
#else
      return 2;
#endif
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
      const LedgerResult<Entry> released =
          ledger.Release(args.suffix, args.force, {{}, ThisStation("").user, args.reason});
      if (!released.ok()) return Refused(released.status, RefusalText(released, args.suffix));
      PrintChange(args.suffix, before.value, released.value);
      return 0;
    }
  }
  return 2;
}

}  // namespace qm::cli
