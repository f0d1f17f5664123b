// The spool: job ends a server's ledger could not take (the server went away during the job),
// kept on this station in a small SQLite file until they can be sent. An end is kept once per
// ledger and job, and leaves the spool only after the ledger took it; the ledger ignores an
// end of a job that has already ended, so a send cut short never counts twice.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ledger/ledger.h"

namespace qm::ledger {

// spool.sqlite beside the default ledger file; empty when there is no default place.
std::string DefaultSpoolPath();

// How many job ends the spool at `spool_path` keeps for the ledger `key`; 0 when there is no
// spool, nullopt when it cannot be read.
std::optional<int> KeptEnds(const std::string& spool_path, const std::string& key);

// Wraps a server's ledger. Its Finish, when the server cannot be reached, keeps the end in the
// spool at `spool_path` and returns Spooled (detail: the spool's path); StorageError when the
// spool cannot keep it either (detail: the end to record by hand). Its Sync sends the spool's
// ends for `key` (the ledger's URL) in the order they were kept, stops at the first the
// server cannot be reached for (Unreachable, with the counts), and keeps an end the ledger
// refuses (StorageError, with the counts and why). Everything else goes straight to `server`.
std::unique_ptr<Ledger> WithSpool(std::unique_ptr<Ledger> server, std::string spool_path,
                                  std::string key);

}  // namespace qm::ledger
