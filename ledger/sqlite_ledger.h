// The ledger in one SQLite file, shared safely by several processes and the window program:
// WAL journal, every write in BEGIN IMMEDIATE, a busy time-out. The schema carries its version
// in PRAGMA user_version; a file of a newer version is refused, not changed.
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"

namespace qm::ledger {

// The schema version this program writes.
inline constexpr int kSqliteSchemaVersion = 1;
// How long a write waits for another process's transaction before it fails.
inline constexpr int kBusyTimeoutMs = 15000;

// Opens the file (creating it and its schema when missing); a write waits busy_timeout_ms for
// another's. CannotOpen, NewerSchema or StorageError otherwise.
Outcome<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string& path,
                                                  int busy_timeout_ms = kBusyTimeoutMs);

}  // namespace qm::ledger
