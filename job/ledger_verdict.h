// Whether a job may run with the ledger as it was found: the rule every front end follows, as
// a typed value for the front end to word.
//
//   ledger found                 write job             MAC job, typed       MAC job, the next free
//   Opened (or Located)          Run                   Run                  Run
//   NoneChosen                   RunUnrecorded         RunUnrecorded        Refuse
//   NotInBuild (none named)      RunUnrecorded         RunUnrecorded        Refuse
//   Refused, NotAvailable        RunUnrecorded, told   Refuse               Refuse
//   Refused (any other status)   RunUnrecorded, told   Refuse               Refuse
//   BadSettings                  RunUnrecorded, told   Refuse               Refuse
//
// No MAC is at stake in a write job, so no ledger ever stops one; a MAC goes out unrecorded
// only where the operator typed it and chose no ledger (or the build has none and none was
// named); the next free MAC needs the ledger. A Located ledger has not been opened yet: Run
// stands for "open it, then decide again".
#pragma once

#include "job/mac_session.h"
#include "ledger/ledger.h"

namespace qm {

// Where a MAC job's MAC comes from (for a write job: no matter).
enum class MacFrom {
  Typed,     // the operator typed it (the bench window's dialog, the command line's XX:XX:XX)
  NextFree,  // the ledger's lowest free one (--next, the station)
};

enum class Verdict {
  Run,            // with the ledger
  RunUnrecorded,  // without one; `reason` says why
  Refuse,         // not at all, nothing sent; `reason` says why
};

// The state of the ledger that made a job run unrecorded or be refused.
enum class LedgerReason {
  None,             // Run
  NoneChosen,       // --no-ledger, or the settings file's `ledger = none` (location.line)
  NotInBuild,       // this build has no ledger, and none was named
  NamedNotInBuild,  // a ledger was named, and this build has none of its kind (NotAvailable)
  NotOpened,        // the ledger did not open (its status and detail)
  BadSettings,      // QM5786_LEDGER or the settings file at fault (location.fault)
};

struct LedgerVerdict {
  Verdict verdict = Verdict::Run;
  LedgerReason reason = LedgerReason::None;
  bool runs() const { return verdict != Verdict::Refuse; }
  // A job that runs unrecorded because the ledger is at fault, not by the operator's choice or
  // the build: the operator is warned before the job (a write job's "not recorded").
  bool told() const {
    return verdict == Verdict::RunUnrecorded && reason != LedgerReason::NoneChosen &&
           reason != LedgerReason::NotInBuild;
  }
};

// The verdict for a job of `kind` with `found` (after LocateJobLedger or OpenJobLedger), its
// MAC coming `from` where the job is a MAC job.
LedgerVerdict DecideLedger(const JobLedger& found, ledger::JobKind kind,
                           MacFrom from = MacFrom::Typed);

}  // namespace qm
