#include "station/local_day.h"

#include <set>

namespace qm::station {

namespace {

std::tm LocalParts(std::time_t when) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &when);
#else
  localtime_r(&when, &parts);
#endif
  return parts;
}

std::string UtcText(std::time_t when) {
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

std::string LocalDayStart(std::time_t now) {
  std::tm midnight = LocalParts(now);
  midnight.tm_hour = 0;
  midnight.tm_min = 0;
  midnight.tm_sec = 0;
  midnight.tm_isdst = -1;  // the zone's own rule for that day's midnight
  const std::time_t start = std::mktime(&midnight);
  return UtcText(start == -1 ? now : start);
}

std::string LocalDate(std::time_t now) {
  const std::tm parts = LocalParts(now);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

ledger::LedgerResult<std::optional<ledger::DayStats>> LocalDayAt(ledger::Ledger& ledger,
                                                                 std::string_view host,
                                                                 std::time_t now) {
  ledger::DayStats day;
  day.day = LocalDate(now);
  day.host = std::string(host);
  bool any = false;
  std::set<std::string> boards;  // the boards whose first attempt of the day has been seen
  ledger::JobFilter filter;
  filter.since = LocalDayStart(now);
  const ledger::LedgerResult<std::int64_t> read =
      ledger.JobsEach(filter, [&](const ledger::JobRow& row) {
        if (row.record.station.host != host || row.close.code == ledger::kMarkedUsedCode)
          return true;
        any = true;
        const bool first = row.record.board.empty() || boards.insert(row.record.board).second;
        if (row.ended.empty()) return true;
        ++day.jobs;
        if (first) {
          ++day.first_attempts;
          if (row.close.code == "ok") ++day.first_passed;
        }
        return true;
      });
  if (!read.ok()) return ledger::Failure{read.status, read.detail, read.entry};
  if (!any) return {};
  return {ledger::Status::Ok, day, {}, {}};
}

}  // namespace qm::station
