// A write job with its ledger, for every front end: the job's record starts before the port is
// opened and ends with the job's report after it is closed.
//
// No MAC is at stake, so a ledger that cannot record the job never stops it: the job runs, and
// the observer is told (a Notice warning, before the job when its record could not start,
// after it when its end could not be recorded). Without a ledger the job runs unrecorded, with
// nothing said.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "feedback/job_report.h"
#include "feedback/ledger_texts.h"
#include "job/job_context.h"
#include "job/jobs.h"
#include "ledger/ledger.h"

namespace qm {

struct WriteSessionResult {
  JobReport report;
  // With a ledger: the record's start (its number), and its end once the job ran after a start
  // that was Ok.
  std::optional<ledger::LedgerResult<std::int64_t>> started;
  std::optional<ledger::LedgerResult<bool>> finished;
  // True when the ledger holds the job's start and end.
  bool recorded() const { return started && started->ok() && finished && finished->ok(); }
  // The ledger's number for the job, once its start is recorded.
  std::optional<std::int64_t> job() const {
    if (!started || !started->ok()) return std::nullopt;
    return started->value;
  }
};

// The warning that a write job is not recorded, `why` being the ledger's reason as the operator
// reads it: the command line's English line (its "warning: " put before it by the console) or
// the window's box (its own text, then "\r" and why).
std::string WriteNotRecordedText(ledger::LedgerWording wording, const std::string& why);

// One write job (RunWriteJob) on `port` with `ledger` around it (null: unrecorded). `record`
// is the job's record at its start (WriteJobStart); `shown` names the ledger in the warnings.
// The observer's report comes once, last.
WriteSessionResult RunWriteSession(ledger::Ledger* ledger, std::string_view shown,
                                   const ledger::JobRecord& record, const std::string& file,
                                   const std::string& port, const JobContext& job, EmptyImage empty,
                                   ledger::LedgerWording wording);

}  // namespace qm
