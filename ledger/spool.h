// The spool: job ends a ledger could not take (its server went away during the job, a lock was
// held too long, the disk was full), kept on this station in a small SQLite file until they
// can be sent. Ends are kept by the ledger's name as SpoolKey gives it. An end is kept once per
// ledger and job, and leaves the spool only after the ledger took it; the ledger ignores an
// end of a job that has already ended, so a send cut short never counts twice. It keeps a MAC
// job's end (Finish) and a write job's (FinishJob) alike, each with its outcome code, device
// byte and closing text; a spool written before those were kept is read and sent as well, its
// ends without a code.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ledger/ledger.h"
#include "ledger/outcome_reader.h"

namespace qm::ledger {

// spool.sqlite beside the default ledger file; empty when there is no default place.
std::string DefaultSpoolPath();

// How many job ends the spool at `spool_path` keeps for the ledger `key`; 0 when there is no
// spool, nullopt when it cannot be read.
std::optional<int> KeptEnds(const std::string& spool_path, const std::string& key);

// Wraps a ledger. Its Finish and FinishJob, when the ledger fails to take the end, keeps it in the
// spool at `spool_path` and returns Spooled (the server could not be reached; detail: the spool's
// path) or EndKept (any other failure; detail: why, and the spool's path); StorageError when the
// spool cannot keep it either (detail: the end to record by hand). Ends go to the ledger one at
// a time; those that waited for their turn while the one before gave up waiting for the ledger
// (a server away or silent, a lock held past the time-out) are kept at once with its failure,
// so that the ends of a round reach the spool together, within one wait. Its Sync sends the spool's
// ends for `key` (SpoolKey of the ledger) in the order they were kept, stops at the first the
// server cannot be reached for (Unreachable, with the counts) or that waited past a lock's
// time-out (StorageError, with the counts and why), and keeps an end the ledger refuses
// (StorageError, with the counts and why). An end an older spool kept without its code is sent
// with the code `outcomes` reads from its text. Everything else goes straight to `server`.
std::unique_ptr<Ledger> WithSpool(std::unique_ptr<Ledger> server, std::string spool_path,
                                  std::string key, OutcomeReader outcomes = {});

}  // namespace qm::ledger
