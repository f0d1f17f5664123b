// The engine's statements that read the same in every store's SQL, written once: tables are
// named after an '@' (where a store's schema name goes), parameters are numbered ?1, ?2, ...
// A store words the others its own way (times, holds, collation, locks).
#pragma once

#include <string>
#include <string_view>

#include "ledger/ledger_store.h"

namespace qm::ledger {

// The shared text of `sql`; empty for a statement each store words itself.
std::string_view SharedSql(Sql sql);

// Sql::Jobs's conditions, " WHERE ...": the fields of `fields` (JobField bits) compared; the
// others' parameters only stand in the text, so that a board's jobs come through its index, a
// station's through the (host, start) index and a span of time's through the start times'.
std::string JobsWhere(unsigned fields);

// `text` for a store: each '@' becomes `schema` ("qm5786." or nothing), and with `dollar`
// each ?N becomes $N.
std::string InDialect(std::string_view text, std::string_view schema, bool dollar);

}  // namespace qm::ledger
