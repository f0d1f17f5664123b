// A look inside a schema migration, for the tests that break one halfway: called after each
// statement of a migration with the statement's number (from 1). Returning false fails the
// migration there, as a failed statement would: the transaction is rolled back and the open
// returns StorageError. An empty probe looks at nothing.
#pragma once

#include <functional>

namespace qm::ledger {

using MigrationProbe = std::function<bool(int statement)>;

}  // namespace qm::ledger
