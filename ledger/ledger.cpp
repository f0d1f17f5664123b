#include "ledger/ledger.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace qm::ledger {

namespace {
constexpr std::array<std::string_view, 4> kStateNames = {"free", "reserved", "used",
                                                         "possibly written"};
constexpr std::array<std::string_view, 3> kKindNames = {"write", "mac", "write_mac"};
}  // namespace

std::string_view KindName(JobKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<JobKind> KindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<JobKind>(i);
  return std::nullopt;
}

JobRecord MacJob(const JobInfo& station) {
  JobRecord record;
  record.kind = JobKind::Mac;
  record.station = station;
  return record;
}

LedgerResult<std::vector<Reservation>> Ledger::ReserveNextMany(const std::vector<JobInfo>& jobs) {
  std::vector<JobRecord> records;
  records.reserve(jobs.size());
  // Keeps the order of `jobs`, which decides the suffix each job gets.
  for (const JobInfo& job : jobs) records.push_back(MacJob(job));
  return ReserveNextMany(records);
}

namespace {

// A listing's rows gathered into its value.
template <typename Row, typename List>
LedgerResult<std::vector<Row>> Gathered(List list) {
  std::vector<Row> rows;
  const LedgerResult<std::int64_t> listed = list([&rows](const Row& row) {
    rows.push_back(row);
    return true;
  });
  if (!listed.ok()) return Failure{listed.status, listed.detail, listed.entry};
  return {Status::Ok, std::move(rows), {}, {}};
}

}  // namespace

LedgerResult<std::vector<DayStats>> Ledger::DailyStatsFrom(std::string_view first_day) {
  LedgerResult<std::vector<DayStats>> days = DailyStats();
  std::erase_if(days.value, [&](const DayStats& day) { return day.day < first_day; });
  return days;
}

LedgerResult<std::vector<Entry>> Ledger::List() {
  return Gathered<Entry>([this](const RowVisitor<Entry>& visit) { return ListEach(visit); });
}

LedgerResult<std::vector<JobRow>> Ledger::Jobs(const JobFilter& filter) {
  return Gathered<JobRow>([&](const RowVisitor<JobRow>& visit) { return JobsEach(filter, visit); });
}

LedgerResult<std::int64_t> Ledger::BoardHistoryEach(std::string_view board,
                                                    const RowVisitor<JobRow>& visit) {
  return BoardHistoryEach(board, JobFilter{}, visit);
}

LedgerResult<std::int64_t> Ledger::BoardHistoryEach(std::string_view board, const JobFilter& within,
                                                    const RowVisitor<JobRow>& visit) {
  if (board.empty()) return {};
  JobFilter filter = within;
  filter.board = std::string(board);
  return JobsEach(filter, visit);
}

LedgerResult<std::vector<JobRow>> Ledger::BoardHistory(std::string_view board) {
  return Gathered<JobRow>(
      [&](const RowVisitor<JobRow>& visit) { return BoardHistoryEach(board, visit); });
}

void BoardHoldings::Add(const JobRow& job) {
  // Its erase took what the earlier jobs wrote, then it wrote its own.
  if (job.close.erased.user) user_.reset();
  if (job.close.erased.user_boot) user_boot_.reset();
  if (job.close.written.user) user_ = job;
  if (job.close.written.user_boot) user_boot_ = job;
}

std::string NowUtc() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  // The text takes 20 characters and its terminator. Fixed-width, zero-padded fields make text
  // order match time order.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  return text;
}

std::string_view StateName(EntryState state) {
  return kStateNames[static_cast<std::size_t>(state)];
}

std::optional<EntryState> StateFromName(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i)
    if (kStateNames[i] == name) return static_cast<EntryState>(i);
  return std::nullopt;
}

std::uint32_t SuffixValue(const MacSuffix& suffix) {
  return std::uint32_t{suffix.bytes[0]} << 16 | std::uint32_t{suffix.bytes[1]} << 8 |
         suffix.bytes[2];
}

// Each cast keeps the low eight bits, so anything above 24 bits is dropped: 0x1000000 gives
// 00:00:00.
MacSuffix SuffixFromValue(std::uint32_t value) {
  return MacSuffix{{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)}};
}

// Splits at the first dash, and both halves must parse. The ends are not compared:
// "12:0F:FF-12:00:00" is returned as a Range, the case Status::BadRange names.
std::optional<Range> ParseRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<MacSuffix> first = ParseMacArgument(text.substr(0, dash));
  const std::optional<MacSuffix> last = ParseMacArgument(text.substr(dash + 1));
  if (!first || !last) return std::nullopt;
  return Range{*first, *last};
}

}  // namespace qm::ledger
