// How long a ledger's calls may wait, and when they give up early. A call to a server that
// runs out of time, or that `stop` asks to end, fails as if the server had gone away: the
// connection is dropped (the server rolls back what it had begun) and a job's end goes to the
// spool.
#pragma once

#include <chrono>
#include <functional>

namespace qm::ledger {

struct LedgerLimits {
  // A write waits this long for another's lock: a file's busy time-out, a server's lock_timeout.
  std::chrono::milliseconds busy{15'000};
  std::chrono::milliseconds connect{10'000};  // a server: from the first packet to a session
  std::chrono::milliseconds call{35'000};     // a server: one statement, its answer included
  // Asked several times a second while a call to a server waits; once it turns true during a
  // call, the call ends now (a signal, the operator's cancel). Empty: never.
  std::function<bool()> stop;
};

}  // namespace qm::ledger
