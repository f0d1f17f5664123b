/*
 * Turns job records into text in four forms: CSV, a JSON array, a table of jobs and a table of one
 * board's history. JobFields is the common source of the CSV row and of JobJson, which pairs its
 * values with the column names and then puts typed values over some of them. JobsWriter streams
 * rows to a sink: Add for each row, then End to complete the listing, or Cut, which leaves a JSON
 * array open. DailyTable stands apart and shapes the figures per day and host.
 */
#include "cli/job_rows.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "cli/csv.h"
#include "cli/local_time.h"
#include "feedback/escaped_text.h"

namespace qm::cli {

namespace {

using ledger::JobRow;

// The hex digits of a firmware's SHA-256 the board table shows.
constexpr std::size_t kShownDigest = 12;

std::string Number(std::int64_t value) {
  return std::to_string(value);
}

std::string HexByte(std::optional<std::uint8_t> byte) {
  // An absent byte gives an empty cell, a zero byte "00"; 10 gives "0A".
  if (!byte) return {};
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", *byte);
  return digits;
}

// The device's 32-bit total as eight hex digits; empty when there is none.
std::string HexTotal(std::optional<std::uint32_t> total) {
  // A total of 0 is still shown, as 00000000, so an empty cell can only mean no total.
  if (!total) return {};
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(*total));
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

// A header from the texts' array of names.
template <std::size_t N>
std::vector<std::string> Header(const std::string_view (&names)[N]) {
  return {std::begin(names), std::end(names)};
}

// The outcome code with the device's byte as "(XX)"; "-" for a job without an end.
std::string OutcomeCell(const JobRow& row) {
  // With the byte 0x1F the code is followed by (1F), then by the verified mark if verified is
  // true; false and none both add nothing.
  std::string outcome = row.close.code.empty() ? "-" : EscapedText(row.close.code);
  if (row.close.device_byte) outcome += "(" + HexByte(row.close.device_byte) + ")";
  if (row.close.verified.value_or(false)) outcome += text::kLedgerVerifiedMark;
  return outcome;
}

}  // namespace

std::string AreasText(const ledger::FlashAreas& areas) {
  std::string text;
  // User boot comes first; both areas are joined by "+", and neither gives an empty text.
  if (areas.user_boot) text = text::kLedgerAreaUserBoot;
  if (areas.user) text += (text.empty() ? "" : "+") + std::string(text::kLedgerAreaUser);
  return text;
}

// One job as a JSON object (see JobsForm::Json).
std::string JobJson(const JobRow& row) {
  static const std::vector<std::string> names = ColumnNames();
  const std::vector<std::string> fields = JobFields(row);
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  const ledger::JobRecord& record = row.record;
  // Names and fields meet by position: the header may not name more columns than JobFields
  // returns, or this reads past the end.
  for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = fields[i];
  // From here typed values replace the text ones; a key already set keeps its place in the object.
  // A missing value becomes null, while columns left as text stay empty strings.
  object["job"] = row.id;
  object["bytes"] = record.image_size ? nlohmann::ordered_json(*record.image_size) : nullptr;
  object["bit_rate"] = record.bit_rate > 0 ? nlohmann::ordered_json(record.bit_rate) : nullptr;
  object["verified"] = row.close.verified ? nlohmann::ordered_json(*row.close.verified) : nullptr;
  object["device_total"] =
      row.close.device_total ? nlohmann::ordered_json(HexTotal(row.close.device_total)) : nullptr;
  object["slot"] = record.slot ? nlohmann::ordered_json(*record.slot) : nullptr;
  object["erased_by"] = row.erased_by ? nlohmann::ordered_json(*row.erased_by) : nullptr;
  return object.dump();
}

std::vector<std::string> JobFields(const JobRow& row) {
  const ledger::JobRecord& r = row.record;
  // The order has to be that of kLedgerJobsHeader: a column added here must be added there at the
  // same place, or CSV and JSON show values under the wrong names.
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
          EscapedText(row.close.text),
          row.close.verified ? std::string(*row.close.verified ? "true" : "false") : std::string(),
          HexTotal(row.close.device_total),
          EscapedText(r.operator_id),
          EscapedText(r.station_name),
          r.slot ? Number(*r.slot) : std::string(),
          AreasText(row.close.erased),
          AreasText(row.close.written),
          row.erased_by ? Number(*row.erased_by) : std::string()};
}

JobsWriter::JobsWriter(JobsForm form, TextSink out) : form_(form), out_(std::move(out)) {
  // The table gets the member out_, as the parameter has been moved from. For CSV and JSON table_
  // stays empty, which End and Cut test.
  if (form_ == JobsForm::Table)
    table_.emplace(Header(text::kLedgerJobsTableHeader),
                   std::vector<bool>{true, false, false, false, false, false}, out_);
  if (form_ == JobsForm::BoardTable)
    table_.emplace(Header(text::kLedgerBoardTableHeader),
                   std::vector<bool>{true, false, false, false, false, false, false}, out_);
}

void JobsWriter::Add(const JobRow& row) {
  const bool first = rows_++ == 0;
  switch (form_) {
    case JobsForm::Csv:
      out_((first ? std::string(text::kLedgerJobsHeader) + "\n" : std::string()) +
           CsvLine(JobFields(row)));
      return;
    case JobsForm::Json:
      // The separator goes before each object, so the last one has no trailing comma and End only
      // needs to add the closing bracket.
      out_((first ? "[\n" : ",\n") + JobJson(row));
      return;
    case JobsForm::Table:
      table_->Add({Number(row.id), EscapedText(LocalText(row.started)),
                   std::string(ledger::KindName(row.record.kind)), EscapedText(row.record.board),
                   row.mac ? FormatMacSuffix(*row.mac) : std::string(), OutcomeCell(row)});
      return;
    case JobsForm::BoardTable:
      // Unlike the jobs table this one leaves out the board and shows the whole MAC address, the
      // file and the first 12 digits of its digest.
      table_->Add({Number(row.id), EscapedText(LocalText(row.started)),
                   std::string(ledger::KindName(row.record.kind)),
                   row.mac ? FormatMacAddress(*row.mac) : std::string(),
                   EscapedText(row.record.file),
                   EscapedText(row.record.image_sha256.substr(0, kShownDigest)),
                   OutcomeCell(row) + (row.erased_by ? std::string(text::kLedgerErasedBy) +
                                                           Number(*row.erased_by)
                                                     : std::string())});
      return;
  }
}

void JobsWriter::End() {
  if (table_) return table_->End();
  // A listing without rows is still complete: [] for JSON, the header alone for CSV.
  if (form_ == JobsForm::Json) return out_(rows_ == 0 ? "[]\n" : "\n]\n");
  if (rows_ == 0) out_(std::string(text::kLedgerJobsHeader) + "\n");
}

void JobsWriter::Cut() {
  if (table_ && rows_ > 0) table_->End();
  // The array gets no closing ], so a parser rejects the partial list instead of taking it for the
  // whole. Without rows nothing is added.
  if (form_ == JobsForm::Json && rows_ > 0) out_("\n");
}

std::string DailyTable(const std::vector<ledger::DayStats>& days) {
  // No days give no text at all, not even the header or the blank line.
  if (days.empty()) return {};
  std::string shown;
  // The days are few and held anyway: aligned as a whole.
  AlignedTable table(
      Header(text::kLedgerDailyHeader), {false, false, true, true},
      [&shown](std::string_view piece) { shown += piece; }, days.size());
  for (const ledger::DayStats& day : days) {
    char yield[16];
    std::snprintf(yield, sizeof yield, "%.1f%%", day.Yield() * 100.0);
    table.Add({EscapedText(day.day), EscapedText(day.host), Number(day.jobs), yield});
  }
  table.End();
  return "\n" + shown;
}

}  // namespace qm::cli
