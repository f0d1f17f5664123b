// A MAC job and the ledger, for every front end: the MAC is taken (or a typed one recorded)
// as reserved for the job before its port is opened, and the reservation ends with the job's
// report after the port is closed.
#pragma once

#include <optional>
#include <string>

#include "boot/mac_suffix.h"
#include "feedback/feedback.h"
#include "job/jobs.h"
#include "ledger/ledger.h"

namespace qm::ledger {

// Where a MAC job's MAC comes from.
struct MacRequest {
  std::optional<MacSuffix> typed;  // nullopt: the lowest free suffix of the range
  bool allow_duplicate = false;    // a typed MAC already used may go out again
};

// For a front end that asks the operator (the window): when the ledger holds the typed MAC as
// used or possibly written, or another job holds it, asks through `feedback` (a warning with
// OK / Cancel, Cancel its default) with when and on which port it went out. nullopt when the
// operator cancelled (or the ledger could not be read: `unreadable` is then set and nothing was
// asked); otherwise the request to claim with, duplicates allowed once the operator said OK.
std::optional<MacRequest> AskAboutTypedMac(Ledger& ledger, const MacSuffix& mac, Feedback& feedback,
                                           bool& unreadable);

// What the operator hears of a Sync at the start of a MAC job: how many kept job ends went to
// the ledger and, when some stay in the spool, how many and why. Empty when there was nothing
// to send.
std::string SyncNotice(const Outcome<SyncReport>& synced);

// Reserves the job's MAC on `port` (this station's host and user recorded with it).
Outcome<Reservation> ClaimMac(Ledger& ledger, const MacRequest& request, const std::string& port);

// The ledger's view of a job's end: done -> Succeeded; otherwise by whether the first record
// of the user-boot image went out (a declined job sent nothing).
JobEnd EndOf(const JobReport& report);

// Ends the reservation with the report; its outcome text is OutcomeText's line.
Outcome<EntryState> FinishMac(Ledger& ledger, const Reservation& reservation,
                              const JobReport& report, const std::string& port);

// A whole MAC job with the ledger around it: ClaimMac, and only when that succeeded RunMacJob
// and FinishMac. `report` is empty when the claim failed (no port was opened).
struct LedgerMacJob {
  Outcome<Reservation> claim;
  std::optional<JobReport> report;
  Outcome<EntryState> finished;
};
LedgerMacJob RunMacJobWithLedger(Ledger& ledger, const MacRequest& request, const std::string& port,
                                 const JobContext& job);

}  // namespace qm::ledger
