// The engine's statements that read the same in every store's SQL, written once: tables are
// named after an '@' (where a store's schema name goes), parameters are numbered ?1, ?2, ...
// A store words the others its own way (times, holds, collation, locks).
#pragma once

#include <array>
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

// The rows of an upgrade to version 7 (SchemaStep::Boards), once its columns and tables are
// there: the jobs of an earlier version that ended ok wrote their own area (a write job's the
// user MAT, a MAC job's the user boot MAT) after erasing both; each of them that a later one of
// its board erased names the next one (each erased both areas); the index of the jobs whose
// content their board may still hold; and each board is bound to the suffix of its latest MAC
// job whose suffix is not free, a suffix to one board only (the one whose job was latest).
inline constexpr std::array<std::string_view, 4> kBoardsFill = {
    "UPDATE @jobs SET erased = 3, written = CASE WHEN suffix IS NULL THEN 2 ELSE 1 END"
    " WHERE code = 'ok' AND ended IS NOT NULL",
    "UPDATE @jobs SET erased_by = n.next FROM (SELECT id, LEAD(id) OVER (PARTITION BY board"
    " ORDER BY id) AS next FROM @jobs WHERE board <> '' AND erased IS NOT NULL) n"
    " WHERE @jobs.id = n.id AND n.next IS NOT NULL",
    "CREATE INDEX jobs_board_held ON @jobs (board) WHERE erased_by IS NULL AND written <> 0",
    "INSERT INTO @board_macs (board, suffix, job) SELECT board, suffix, id FROM"
    " (SELECT board, suffix, id, ROW_NUMBER() OVER (PARTITION BY suffix ORDER BY id DESC) AS ns"
    "  FROM (SELECT j.board, j.suffix, j.id,"
    "   ROW_NUMBER() OVER (PARTITION BY j.board ORDER BY j.id DESC) AS nb"
    "   FROM @jobs j JOIN @suffixes s ON s.suffix = j.suffix"
    "   WHERE j.board <> '' AND s.state <> 'free') c WHERE nb = 1) b WHERE ns = 1",
};

// `text` for a store: each '@' becomes `schema` ("qm5786." or nothing), and with `dollar`
// each ?N becomes $N.
std::string InDialect(std::string_view text, std::string_view schema, bool dollar);

}  // namespace qm::ledger
