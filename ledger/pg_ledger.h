// The ledger on a PostgreSQL server, shared by every station of a line. Its tables live in the
// schema "qm5786", created on first use with its version in qm5786.schema_version; a server
// whose schema is newer than this program's is refused, not changed, and an older one is
// upgraded on first use. It keeps the range and the suffixes jobs touched, not a row per free
// suffix, so a range of any size costs nothing. Writes take turns on the range's row (a claim
// waits for its turn, it never takes others' locks for an empty range), and a unique index lets
// no two live jobs hold one suffix. Version 3 keeps a record of every job (write jobs too); a
// ledger of version 1 or 2 gets it in the one transaction of its upgrade, its jobs all MAC jobs
// with the new fields empty, under an advisory lock so that two stations upgrade it once.
//
// A write that waits past the lock time-out (limits.busy) for a lock another session holds is
// tried again after a pause, a few times, and then fails (Fault::LockHeld); a job's end is not
// tried again, so that the spool keeps it at once.
// The ledger is the engine (ledger_engine.h) over the server's store (pg_store.cpp).
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "ledger/ledger_limits.h"
#include "ledger/migration_probe.h"
#include "ledger/outcome_reader.h"

namespace qm::ledger {

// The schema version this program writes.
inline constexpr int kPgSchemaVersion = 7;

// Connects to the server the URL names (no password in it) and creates the schema when it is
// missing (upgrading an older one). CannotOpen for a URL that does not parse or holds a secret,
// and for a login the server refused; Unreachable (detail: the URL, shown without secrets, and
// why), NewerSchema or StorageError otherwise. Every call waits within `limits`. A lost
// connection is tried again once per operation; after that the operation returns Unreachable.
// `probe` sees each statement of an upgrade; when it stops one, nothing of it stays
// (StorageError). The upgrade gives the old jobs that ended the code `outcomes` reads from
// their closing text.
LedgerResult<std::unique_ptr<Ledger>> OpenPgLedger(const std::string& url,
                                                   const LedgerLimits& limits = {},
                                                   const MigrationProbe& probe = {},
                                                   const OutcomeReader& outcomes = {});

}  // namespace qm::ledger
