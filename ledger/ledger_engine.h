// The ledger's decisions, written once over a store (ledger_store.h): the states of the suffixes
// and their changes, the typed-MAC rules, the free spans, the job records, the listings, and
// the turn-taking of writes. A write runs in one transaction; one that failed because others
// held the ledger (Contention) is tried again after each pause of a short back-off, a job's end
// only when it lost its turn (a lock held past its time-out fails it at once, so that the spool
// keeps it). An operation that found the store out of reach (Unreachable) runs once more on a
// new connection; a listing only before its first row, so that no row is given twice. One
// operation runs at a time.
#pragma once

#include <memory>

#include "ledger/ledger.h"
#include "ledger/ledger_store.h"

namespace qm::ledger {

// The ledger over `store`, which it keeps.
std::unique_ptr<Ledger> LedgerOver(std::unique_ptr<LedgerStore> store);

}  // namespace qm::ledger
