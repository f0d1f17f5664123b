/*
 * Turns the outcome of a job step into the operator's message, its box kind and a short code, and
 * reads a recorded message back into that code and the device's byte. Both directions work from
 * one constant table: the forward functions look a row up by outcome and add what its form calls
 * for, while the reverse one walks the rows and matches each text by the same form. A change to
 * how a form is put together therefore has to be made in both directions, or recorded messages no
 * longer read back.
 */
#include "feedback/outcome_texts.h"

#include <algorithm>
#include <cstdio>

#include "boot/boot_protocol.h"
#include "feedback/escaped_text.h"
#include "feedback/operator_texts.h"

namespace qm {

namespace {

enum class Form {
  None,        // no message: the job ends silently
  Text,        // the text alone
  AfterPort,   // the port name, then the text
  WithDevice,  // the text, the device's byte in hex, ")"
};

// A row with an empty text has Form::None here. Under Form::Text an empty text would match an
// empty record, or one that starts with a space, when messages are read back. Two outcomes may
// share a code, so a code does not lead back to a single row.
struct Row {
  Outcome outcome;
  std::string_view code;  // stable: records and scripts match on it; never renamed
  std::string_view text;
  MsgKind kind;
  Form form;
};

// Every outcome, once.
constexpr Row kRows[] = {
    {Outcome::Done, "ok", {}, MsgKind::Information, Form::None},
    {Outcome::Cancelled, "cancelled", text::kWriteCancelled, MsgKind::Error, Form::Text},
    {Outcome::CancelledBeforeAnswer, "cancelled", {}, MsgKind::Error, Form::None},
    {Outcome::FileUnusable, "file_unreadable", text::kFileLoadFailed, MsgKind::Error, Form::Text},
    {Outcome::PortUnusable, "port_unusable", text::kPortNotUsableSuffix, MsgKind::Warning,
     Form::AfterPort},
    {Outcome::PortChatters, "port_chatter", text::kPortChattersSuffix, MsgKind::Warning,
     Form::AfterPort},
    {Outcome::PortGone, "port_gone", text::kPortGoneSuffix, MsgKind::Error, Form::AfterPort},
    {Outcome::NoAnswer, "no_answer", text::kNoAnswer, MsgKind::Warning, Form::Text},
    {Outcome::WrongSyncReply, "wrong_sync_reply", {}, MsgKind::Warning, Form::None},
    {Outcome::NotReady, "not_ready", {}, MsgKind::Warning, Form::None},
    {Outcome::UnsupportedDevice, "unsupported_device", text::kUnsupportedDevice, MsgKind::Warning,
     Form::Text},
    {Outcome::DeviceNotSelected, "device_select_error", text::kDeviceSelectError, MsgKind::Warning,
     Form::Text},
    {Outcome::ClockModeNotSelected, "clock_mode_error", text::kClockModeError, MsgKind::Warning,
     Form::Text},
    {Outcome::BitRateNotSelected, "bit_rate_error", text::kBitRateError, MsgKind::Warning,
     Form::Text},
    {Outcome::PortRateRefused, "port_rate_refused", text::kPortRateRefusedSuffix, MsgKind::Warning,
     Form::AfterPort},
    {Outcome::ProgramStateRefused, "program_state_error", text::kProgramStateError,
     MsgKind::Warning, Form::Text},
    {Outcome::UserMatNotSelected, "area_select_error", text::kUserMatSelectError, MsgKind::Warning,
     Form::Text},
    {Outcome::UserBootMatNotSelected, "area_select_error", text::kUserBootMatSelectError,
     MsgKind::Warning, Form::Text},
    {Outcome::SecondAreaNotSelected, "second_area_refused", text::kSecondAreaSelectError,
     MsgKind::Warning, Form::Text},
    {Outcome::RecordRefused, "record_error", text::kWriteErrorPrefix, MsgKind::Warning,
     Form::WithDevice},
    {Outcome::AbnormalReply, "bad_reply", text::kAbnormalReplyPrefix, MsgKind::Warning,
     Form::WithDevice},
    {Outcome::EndRecordError, "end_failed", text::kWriteFailedPrefix, MsgKind::Warning,
     Form::WithDevice},
    {Outcome::VerifyUnsupported, "verify_unsupported", text::kVerifyUnsupported, MsgKind::Warning,
     Form::Text},
    {Outcome::EraseIncomplete, "erase_incomplete", text::kEraseIncomplete, MsgKind::Warning,
     Form::Text},
    {Outcome::VerifyFailed, "verify_failed", text::kVerifyFailed, MsgKind::Warning, Form::Text},
};

// A linear search; nullptr means the outcome has no row, and callers treat that like a silent
// outcome or give "unknown".
const Row* RowOf(Outcome outcome) {
  for (const Row& row : kRows)
    if (row.outcome == outcome) return &row;
  return nullptr;
}

}  // namespace

std::optional<OperatorMessage> MessageFor(const Result& result, std::string_view port_name) {
  if (const Row* found = RowOf(result.outcome); found && found->form != Form::None) {
    const Row& row = *found;
    std::string text(row.text);
    // The port name comes from outside the table, so it is escaped before it joins the message.
    if (row.form == Form::AfterPort) text.insert(0, EscapedText(port_name));
    if (row.form == Form::WithDevice) {
      // Two digits and the terminating null. Byte 0x3F gives "3F", so a record error ends in
      // "(3F)"; an outcome without a byte shows "00".
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", result.device_byte.value_or(0));
      text += digits;
      text += text::kHexSuffix;
    }
    return OperatorMessage{std::move(text), row.kind};
  }
  return std::nullopt;
}

std::string MessageWords(Outcome outcome) {
  const Row* found = RowOf(outcome);
  if (!found || found->form == Form::None) return {};
  std::string_view text = found->text;
  // The opening bracket of the byte that follows it.
  if (found->form == Form::WithDevice && text.ends_with("(")) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace qm

namespace qm {

// Tests the form as well as the row, because silent outcomes also have a kind in the table, and
// that kind must not suggest a message box.
std::optional<MsgKind> StepKind(Outcome outcome) {
  const Row* row = RowOf(outcome);
  if (!row || row->form == Form::None) return std::nullopt;
  return row->kind;
}

// The view points at a string literal, so it stays valid after the call.
std::string_view OutcomeCode(Outcome outcome) {
  const Row* row = RowOf(outcome);
  return row ? row->code : std::string_view("unknown");
}

// The job's own result is tested first: for a declined or refused job the step's outcome is not
// consulted.
std::string_view OutcomeCode(const JobReport& report) {
  if (report.result == JobResult::Declined) return "declined";
  if (report.result == JobResult::Refused) return "ledger";
  return OutcomeCode(report.outcome.outcome);
}

namespace {

// Line breaks as spaces, as a job's record keeps its closing text.
std::string Spaced(std::string_view text) {
  // Table texts break lines with "\r", while the replacement below looks for "\n", so the breaks
  // are brought to one form first.
  std::string spaced = NormalizeLineBreaks(text);
  std::replace(spaced.begin(), spaced.end(), '\n', ' ');
  return spaced;
}

// Lower-case letters give -1 on purpose: MessageFor writes upper case, so "3f" is not one of its
// messages.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ledger::JobClose> OutcomeFromText(std::string_view recorded) {
  // Both the record and each table text pass through Spaced, so a message of two lines compares
  // equal whether its break was kept or already turned into a space.
  const std::string text = Spaced(recorded);
  // The message ends at `at`: the text ends there, or goes on after a space.
  auto ends_at = [&](std::size_t at) { return at == text.size() || text[at] == ' '; };
  // Keeps the recorded text as it came in, not the spaced copy used for matching.
  auto found = [&](std::string_view code, std::optional<std::uint8_t> byte) {
    return ledger::JobClose{std::string(code), byte, std::string(recorded)};
  };
  // The done messages are tried before the table because the row for Done has no text and the loop
  // below skips it.
  for (const std::string_view done : {text::kWriteDone, text::kMacDone}) {
    const std::string own = Spaced(done);
    if (text.starts_with(own) && ends_at(own.size())) return found(OutcomeCode(Outcome::Done), {});
  }
  for (const Row& row : kRows) {
    const std::string own = Spaced(row.text);
    switch (row.form) {
      case Form::None:
        break;
      case Form::Text:
        if (text.starts_with(own) && ends_at(own.size())) return found(row.code, std::nullopt);
        break;
      case Form::AfterPort:
        // The search starts at index 1 so that at least one byte of port name comes before the
        // text. It goes on after a hit that does not end the message, since the port name itself
        // could contain the same words.
        for (std::size_t at = text.find(own, 1); at != std::string::npos;
             at = text.find(own, at + 1))
          if (ends_at(at + own.size())) return found(row.code, std::nullopt);
        break;
      case Form::WithDevice: {
        // Offsets in bytes: with a prefix of 30 bytes the digits are at 30 and 31, the bracket is
        // at 32, and the text needs at least 33 bytes. The length test comes before the digits are
        // read, which keeps both indexes in range.
        const std::size_t digits = own.size();
        const std::size_t close = digits + 2;
        if (!text.starts_with(own) || text.size() < close + text::kHexSuffix.size()) break;
        const int high = HexDigit(text[digits]);
        const int low = HexDigit(text[digits + 1]);
        // A mismatch leaves only the switch, so the remaining rows are still tried.
        if (high < 0 || low < 0 ||
            text.compare(close, text::kHexSuffix.size(), text::kHexSuffix) != 0 ||
            !ends_at(close + text::kHexSuffix.size()))
          break;
        // "3F" gives 3 * 16 + 15 = 63, the byte MessageFor printed.
        return found(row.code, static_cast<std::uint8_t>(high * 16 + low));
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> RefusedDeviceDetail(Outcome outcome, std::string_view device_code) {
  // An empty code means none was read; JobReasonText then turns to the inquiry reply for a reason.
  if (outcome != Outcome::UnsupportedDevice || device_code.empty()) return std::nullopt;
  return std::string(text::kCliDeviceCodePrefix) + EscapedText(device_code) +
         std::string(text::kCliDeviceCodeExpected) + std::string(wire::kDeviceCode);
}

}  // namespace qm
