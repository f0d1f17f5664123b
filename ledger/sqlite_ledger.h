// The ledger in one SQLite file, shared safely by several processes and the window program:
// WAL journal, every write in BEGIN IMMEDIATE, a busy time-out. It keeps the range and the
// suffixes jobs touched, not a row per free suffix, so a range of any size costs nothing. The
// schema carries its version in PRAGMA user_version: an older file is upgraded on its first
// open, a file of a newer version is refused, not changed. An open reads only the pages it
// needs: a damaged page fails the operation that reads it (Fault::Damaged, nothing used of
// it), and Check reads the whole file; a file to be upgraded is checked whole first and
// refused when damaged. Version 3 keeps a record of every job (write jobs too); a file of
// version 1 or 2 gets it, its jobs all MAC jobs with the new fields empty, in the one
// transaction of its upgrade: a crash halfway leaves the file as it was.
// The ledger is the engine (ledger_engine.h) over this file's store (sqlite_store.cpp).
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "ledger/migration_probe.h"
#include "ledger/outcome_reader.h"

namespace qm::ledger {

// The schema version this program writes.
inline constexpr int kSqliteSchemaVersion = 7;
// How long a write waits for another process's transaction before it fails.
inline constexpr int kBusyTimeoutMs = 15000;

// Opens the file (creating it and its schema when missing, upgrading an older one: its jobs
// that ended get the code `outcomes` reads from their closing text); a write waits
// busy_timeout_ms for another's. CannotOpen (also for a damaged file to upgrade), NewerSchema or
// StorageError otherwise (also when `probe` stopped an upgrade: the file is left as it was).
LedgerResult<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string& path,
                                                       int busy_timeout_ms = kBusyTimeoutMs,
                                                       const MigrationProbe& probe = {},
                                                       const OutcomeReader& outcomes = {});

}  // namespace qm::ledger
