#include "cli/job_rows.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/csv.h"
#include "feedback/escaped_text.h"
#include "feedback/texts.h"

namespace qm::cli {

namespace {

using ledger::JobRow;

// The hex digits of a firmware's SHA-256 the board table shows.
constexpr std::size_t kShownDigest = 12;

std::string Number(std::int64_t value) {
  return std::to_string(value);
}

std::string HexByte(std::optional<std::uint8_t> byte) {
  if (!byte) return {};
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", *byte);
  return digits;
}

// The columns' names, split from the header line.
std::vector<std::string> ColumnNames() {
  std::vector<std::string> names;
  std::string_view header = text::kLedgerJobsHeader;
  for (std::size_t comma; (comma = header.find(',')) != std::string_view::npos;
       header.remove_prefix(comma + 1))
    names.emplace_back(header.substr(0, comma));
  names.emplace_back(header);
  return names;
}

// Rows of cells padded to each column's widest cell, two spaces apart; no trailing blanks.
// Columns named in `right` are aligned to the right.
std::string Aligned(const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& right) {
  std::vector<std::size_t> width(rows.front().size());
  auto shown = [](const std::string& cell) {  // UTF-8: one column per code point
    return static_cast<std::size_t>(
        std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], shown(row[i]));
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(width[i] - shown(row[i]), ' ');
      line += right[i] ? pad + row[i] : row[i] + pad;
      if (i + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::vector<std::string> JobFields(const JobRow& row) {
  const ledger::JobRecord& r = row.record;
  return {Number(row.id),
          std::string(ledger::KindName(r.kind)),
          EscapedText(r.board),
          row.mac ? FormatMacAddress(*row.mac) : std::string(),
          EscapedText(r.file),
          r.image_size ? Number(*r.image_size) : std::string(),
          EscapedText(r.image_sha256),
          EscapedText(r.station.port),
          EscapedText(r.port_stable),
          r.bit_rate > 0 ? Number(r.bit_rate) : std::string(),
          EscapedText(r.station.host),
          EscapedText(r.station.user),
          EscapedText(r.tool_version),
          EscapedText(row.started),
          EscapedText(row.ended),
          EscapedText(row.close.code),
          HexByte(row.close.device_byte),
          EscapedText(row.close.text)};
}

std::string JobsCsv(const std::vector<JobRow>& rows) {
  std::string out = std::string(text::kLedgerJobsHeader) + "\n";
  for (const JobRow& row : rows) out += CsvLine(JobFields(row));
  return out;
}

std::string JobsJson(const std::vector<JobRow>& rows) {
  if (rows.empty()) return "[]\n";
  const std::vector<std::string> names = ColumnNames();
  std::string out = "[\n";
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::vector<std::string> fields = JobFields(rows[n]);
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const ledger::JobRecord& record = rows[n].record;
    for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = fields[i];
    object["job"] = rows[n].id;
    object["bytes"] = record.image_size ? nlohmann::ordered_json(*record.image_size) : nullptr;
    object["bit_rate"] = record.bit_rate > 0 ? nlohmann::ordered_json(record.bit_rate) : nullptr;
    out += object.dump() + (n + 1 < rows.size() ? ",\n" : "\n");
  }
  return out + "]\n";
}

// The outcome code with the device's byte as "(XX)"; "-" for a job without an end.
std::string OutcomeCell(const JobRow& row) {
  std::string outcome = row.close.code.empty() ? "-" : EscapedText(row.close.code);
  if (row.close.device_byte) outcome += "(" + HexByte(row.close.device_byte) + ")";
  return outcome;
}

std::string JobsTable(const std::vector<JobRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  cells.emplace_back(std::begin(text::kLedgerJobsTableHeader),
                     std::end(text::kLedgerJobsTableHeader));
  for (const JobRow& row : rows)
    cells.push_back({Number(row.id), EscapedText(row.started),
                     std::string(ledger::KindName(row.record.kind)), EscapedText(row.record.board),
                     row.mac ? FormatMacSuffix(*row.mac) : std::string(), OutcomeCell(row)});
  return Aligned(cells, {true, false, false, false, false, false});
}

std::string BoardTable(const std::vector<JobRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  cells.emplace_back(std::begin(text::kLedgerBoardTableHeader),
                     std::end(text::kLedgerBoardTableHeader));
  for (const JobRow& row : rows)
    cells.push_back(
        {Number(row.id), EscapedText(row.started), std::string(ledger::KindName(row.record.kind)),
         row.mac ? FormatMacAddress(*row.mac) : std::string(), EscapedText(row.record.file),
         EscapedText(row.record.image_sha256.substr(0, kShownDigest)), OutcomeCell(row)});
  return Aligned(cells, {true, false, false, false, false, false, false});
}

std::string DailyTable(const std::vector<ledger::DayStats>& days) {
  if (days.empty()) return {};
  std::vector<std::vector<std::string>> cells;
  cells.emplace_back(std::begin(text::kLedgerDailyHeader), std::end(text::kLedgerDailyHeader));
  for (const ledger::DayStats& day : days) {
    char yield[16];
    std::snprintf(yield, sizeof yield, "%.1f%%", day.Yield() * 100.0);
    cells.push_back({EscapedText(day.day), EscapedText(day.host), Number(day.jobs), yield});
  }
  return "\n" + Aligned(cells, {false, false, true, true});
}

}  // namespace qm::cli
