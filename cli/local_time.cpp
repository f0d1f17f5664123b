/*
 * Converts between local dates and times, epoch seconds and UTC text of the form
 * "YYYY-MM-DDThh:mm:ssZ". ReadParts checks the fields before the C library sees them, because
 * mktime and timegm carry a value out of range into the next unit and do not refuse it.
 * LocalSeconds and ToLocal then apply the time zone of the process, while UtcSeconds and UtcText
 * leave it out. Text that cannot be read gives no value, except in LocalText, which hands it back.
 */
#include "cli/local_time.h"

#include <time.h>

#include <cstdio>

namespace qm::cli {

namespace {

bool ToLocal(std::time_t when, std::tm& parts) {
#ifdef _WIN32
  // The two platforms take the arguments in opposite order and report success differently: zero
  // here, a non-null pointer below.
  return localtime_s(&parts, &when) == 0;
#else
  return localtime_r(&when, &parts) != nullptr;
#endif
}

std::time_t FromUtcParts(std::tm& parts) {
#ifdef _WIN32
  return _mkgmtime(&parts);
#else
  return timegm(&parts);
#endif
}

// The digits of `text` from `at`, `digits` of them, as a number; -1 when one is no digit.
int Number(const std::string& text, std::size_t at, std::size_t digits) {
  // Does not check the length, so the caller must know that the text reaches to at + digits.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Date and time of day read from "dddd-dd-dd" and, when `clock` > 0, "Tdd:dd" (clock 1) or
// "Tdd:dd:dd" (clock 2) after it; each field checked against its range and the month.
bool ReadParts(const std::string& text, int clock, std::tm& parts) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  const int year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2);
  // Number's -1 for a non-digit falls below each lower limit, so these tests refuse it as well.
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  // So 2000 and 2024 are leap years, and 2100 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int month_days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > month_days[month - 1]) return false;
  // Clearing everything makes a bare date mean midnight.
  parts = std::tm{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  if (clock == 0) return text.size() == 10;
  if (text.size() < 16 || text[10] != 'T' || text[13] != ':') return false;
  parts.tm_hour = Number(text, 11, 2);
  parts.tm_min = Number(text, 14, 2);
  if (parts.tm_hour < 0 || parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59)
    return false;
  if (clock == 1) return text.size() == 16;
  if (text.size() != 19 || text[16] != ':') return false;
  parts.tm_sec = Number(text, 17, 2);
  return parts.tm_sec >= 0 && parts.tm_sec <= 59;
}

// Local date and time as seconds since the epoch, the zone's rules deciding summer time.
std::optional<std::time_t> LocalSeconds(std::tm parts) {
  // -1 leaves it to mktime to find out whether summer time holds; a 0 would shift summer times by
  // the zone's offset.
  parts.tm_isdst = -1;
  const std::time_t when = std::mktime(&parts);
  if (when == -1) return std::nullopt;
  return when;
}

}  // namespace

std::optional<std::time_t> UtcSeconds(const std::string& utc) {
  std::tm parts{};
  if (utc.size() != 20 || utc[19] != 'Z' || !ReadParts(utc.substr(0, 19), 2, parts))
    return std::nullopt;
  return FromUtcParts(parts);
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

// Both ends are found as local midnights and not by adding 24 hours, so a day on which the clocks
// change comes out at its true 23 or 25 hours. At nine hours ahead of UTC, 2024-03-31 runs from
// 2024-03-30T15:00:00Z until 2024-03-31T15:00:00Z, the second end being computed from day 32 of
// March.
std::optional<UtcSpan> LocalDaySpan(const std::string& day) {
  std::tm parts{};
  if (!ReadParts(day, 0, parts)) return std::nullopt;
  const std::optional<std::time_t> from = LocalSeconds(parts);
  parts.tm_mday += 1;  // mktime carries it into the next month or year
  const std::optional<std::time_t> until = LocalSeconds(parts);
  if (!from || !until) return std::nullopt;
  return UtcSpan{UtcText(*from), UtcText(*until)};
}

std::string LocalToday() {
  std::tm parts{};
  ToLocal(std::time(nullptr), parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::optional<int> LocalHour(const std::string& utc) {
  const std::optional<std::time_t> when = UtcSeconds(utc);
  std::tm parts{};
  if (!when || !ToLocal(*when, parts)) return std::nullopt;
  return parts.tm_hour;
}

// The length decides how the text is read: 20 is UTC already and is returned unchanged, 10 a local
// day, 16 local time to the minute and 19 to the second. Other lengths fail in ReadParts.
std::optional<std::string> UtcOfGiven(const std::string& given, bool day_end) {
  if (given.size() == 20 && UtcSeconds(given)) return given;
  if (given.size() == 10) {
    const std::optional<UtcSpan> span = LocalDaySpan(given);
    if (!span) return std::nullopt;
    // The end of a day is the next local midnight, so a range built from it should leave that
    // instant out.
    return day_end ? span->until : span->from;
  }
  std::tm parts{};
  if (!ReadParts(given, given.size() == 16 ? 1 : 2, parts)) return std::nullopt;
  const std::optional<std::time_t> when = LocalSeconds(parts);
  if (!when) return std::nullopt;
  return UtcText(*when);
}

std::string LocalText(const std::string& utc) {
  const std::optional<std::time_t> when = UtcSeconds(utc);
  std::tm parts{};
  if (!when || !ToLocal(*when, parts)) return utc;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace qm::cli
