// A job with the ledger its front end found, once the verdict (job/ledger_verdict.h) lets it
// run: recorded where the ledger is open (its record starts before the port is opened, and its
// end goes to the ledger, or to this station's spool, after the port is closed), unrecorded
// otherwise. The front end has already told the operator what the verdict says.
#pragma once

#include <string>

#include "feedback/ledger_texts.h"
#include "job/job_context.h"
#include "job/jobs.h"
#include "job/ledger_verdict.h"
#include "job/mac_session.h"
#include "job/write_session.h"

namespace qm {

// A write job as the operator ordered it.
struct WriteOrder {
  std::string file;
  std::string port;
  std::string board = {};  // the board's ID for the job's record; empty when none
  EmptyImage empty = EmptyImage::Erase;
  JobCrew crew = {};  // the operator, the station and its slot, for the record
};

// The warning before write jobs that the verdict runs unrecorded because `found` is at fault
// (LedgerVerdict::told): WriteNotRecordedText with the location's fault or why the ledger did
// not open. Empty when there is nothing to tell.
std::string WriteNotRecordedWarning(const JobLedger& found, const LedgerVerdict& verdict,
                                    ledger::LedgerWording wording);
// The ledger's own words of that warning, after its first words: the location's fault or why
// the ledger did not open.
std::string WriteNotRecordedWhy(const JobLedger& found, const LedgerVerdict& verdict);

// The write job of `order` (RunWriteSession) with `found`'s ledger around it when it is open;
// its record is WriteJobStart of the order and the job's bit rate. The observer's report comes
// once, last.
WriteSessionResult RunRecordedWrite(const JobLedger& found, const WriteOrder& order,
                                    const JobContext& job, ledger::LedgerWording wording);

// The MAC job of `request` on `port` (RunMacSession) with `found`'s ledger around it when it is
// open (else unrecorded: request.typed must hold the MAC, or the job is refused untouched).
MacSessionResult RunRecordedMac(const JobLedger& found, const MacRequest& request,
                                const std::string& port, const JobContext& job,
                                const MacSessionOptions& options = {});

}  // namespace qm
