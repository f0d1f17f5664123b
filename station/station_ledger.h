// The station's ledger: opened at the first need and kept for every later one (each start of
// slots, each refresh of today's line), until a call to it fails; then the next need opens it
// again. A ledger that did not open is not kept: the next need tries again (the settings read
// anew). Safe to use from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "job/mac_session.h"
#include "ledger/ledger.h"
#include "ledger/ledger_limits.h"

namespace qm::station {

// Finds and opens the station's ledger, its calls waiting within the limits given, as
// LocateJobLedger then OpenJobLedger do (the ends its spool kept are sent).
using LedgerOpener = std::function<JobLedger(const ledger::LedgerLimits& limits)>;

class StationLedger {
 public:
  // `open` opens the ledger; `stop` ends the calls of an opened ledger that wait (the station
  // going).
  StationLedger(LedgerOpener open, std::function<bool()> stop);

  struct Use {
    std::shared_ptr<const JobLedger> job_ledger;  // as found; its `ledger` is null unless Opened
    // The ends the spool kept, sent: by the opening (JobLedger::synced), or by a Sync on the
    // ledger kept. Meaningful only with an open ledger.
    ledger::LedgerResult<ledger::SyncReport> synced;
  };
  // The ledger kept, or a new opening when none is.
  Use Get();
  // A call to `job_ledger`'s ledger failed: the next Get opens the ledger again (unless another
  // opening has replaced it meanwhile).
  void Forget(const std::shared_ptr<const JobLedger>& job_ledger);

 private:
  const LedgerOpener open_;
  const std::function<bool()> stop_;
  std::mutex mutex_;
  std::shared_ptr<const JobLedger> kept_;  // Opened only
};

}  // namespace qm::station
