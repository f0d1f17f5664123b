// The ledger's times (UTC, "2026-12-15T14:03:07Z") and the engineer's (local, in the zone TZ
// or the system's names): a local day as the span of UTC it covers, a local date or time given
// on the command line as UTC, a UTC time shown as local, the local hour of a UTC time.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace qm::cli {

// "2026-12-15T14:03:07Z" as seconds since the epoch; nullopt for anything else.
std::optional<std::time_t> UtcSeconds(const std::string& utc);
// Seconds since the epoch as the ledger writes times.
std::string UtcText(std::time_t when);

// The local day `day` ("2026-12-15") as the UTC times of its first second and of the next
// day's, as the ledger writes times; nullopt when `day` is no date.
struct UtcSpan {
  std::string from;
  std::string until;
};
std::optional<UtcSpan> LocalDaySpan(const std::string& day);

// Today's local date.
std::string LocalToday();

// The local hour (0 to 23) of a UTC time as the ledger writes it; nullopt for anything else.
std::optional<int> LocalHour(const std::string& utc);

// A time as the command line gives it, as UTC as the ledger writes it: a local date
// "2026-12-15" (its first second, or with `day_end` the next day's first second), a local time
// "2026-12-15T14:03" or "2026-12-15T14:03:07", or a UTC time "2026-12-15T14:03:07Z" as it is.
// nullopt for anything else (a field out of its range, a day the month does not have). A local
// time that the zone skips or has twice (a clock moved for summer time) is taken as the C
// library's mktime takes it.
std::optional<std::string> UtcOfGiven(const std::string& given, bool day_end);

// A UTC time as the ledger writes it shown as local time, "2026-12-15 23:03:07"; any other
// text (an empty end) as it is.
std::string LocalText(const std::string& utc);

}  // namespace qm::cli
