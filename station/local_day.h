// The operator's day. The station's "today" is the local calendar day of the jobs' start, whose
// bounds the ledger's UTC days (ledger::DayStats) do not follow: it is read from the job records
// that started since the local day's first second and counted by the rule of a day at a station
// (ledger::DayStats: a job counts once it has ended; a board's first attempt is its earliest job
// of the day there; a job without a board is a first attempt of its own; the operator's
// mark-used records are no jobs).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger.h"

namespace qm::station {

// The UTC time, as the ledger writes times ("2026-12-15T15:00:00Z"), of the first second of the
// local day that `now` falls in.
std::string LocalDayStart(std::time_t now);

// The local date `now` falls in, "2026-12-16".
std::string LocalDate(std::time_t now);

// The line of the station `host` for the local day `now` falls in: DayStats with `day` the local
// date; nullopt when the ledger holds no job of that day there. A failed read is the ledger's.
ledger::LedgerResult<std::optional<ledger::DayStats>> LocalDayAt(ledger::Ledger& ledger,
                                                                 std::string_view host,
                                                                 std::time_t now);

}  // namespace qm::station
