// The ledger's limits for a command: the default waits, and a call to a server ends at the
// first cancel signal (Ctrl+C, SIGTERM, SIGHUP) that comes while it waits.
#pragma once

#include "cli/terminal.h"
#include "ledger/ledger_limits.h"

namespace qm::cli {

inline ledger::LedgerLimits LimitsStoppedBySignals() {
  const CancelToken& cancel = CancelOnSignals(0).cancel;
  ledger::LedgerLimits limits;
  limits.stop = [&cancel] { return cancel.Requested(); };
  return limits;
}

}  // namespace qm::cli
