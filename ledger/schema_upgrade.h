// A ledger's schema brought up to this program's version, the same steps for every store: the
// tables an old version lacks, its rows moved to them, and for the jobs of a version that kept
// no outcome code, the code their closing text names.
#pragma once

#include <cstdint>

#include "ledger/ledger_store.h"
#include "ledger/migration_probe.h"
#include "ledger/outcome_reader.h"

namespace qm::ledger {

// Upgrades a schema of version `from` (0: none yet) inside the caller's transaction, which
// holds the store for it alone: the steps that version needs, each statement shown to
// `probe`, the old jobs that ended given the code `outcomes` reads from their closing text,
// and this program's version stamped last. False on failure (or when `probe` said stop).
bool UpgradeSchema(LedgerStore& store, std::int64_t from, const MigrationProbe& probe,
                   const OutcomeReader& outcomes);

}  // namespace qm::ledger
