#include "feedback/outcome_texts.h"

#include <cstdio>

#include "boot/boot_protocol.h"
#include "feedback/escaped_text.h"
#include "feedback/texts.h"

namespace qm {

namespace {

enum class Form {
  Text,        // the text alone
  AfterPort,   // the port name, then the text
  WithDevice,  // the text, the device's byte in hex, ")"
};

struct Row {
  Outcome outcome;
  std::string_view text;
  MsgKind kind;
  Form form;
};

// Outcomes missing here show nothing.
constexpr Row kRows[] = {
    {Outcome::Cancelled, text::kWriteCancelled, MsgKind::Error, Form::Text},
    {Outcome::FileUnusable, text::kFileLoadFailed, MsgKind::Error, Form::Text},
    {Outcome::PortUnusable, text::kPortNotUsableSuffix, MsgKind::Warning, Form::AfterPort},
    {Outcome::PortGone, text::kPortGoneSuffix, MsgKind::Error, Form::AfterPort},
    {Outcome::NoAnswer, text::kNoAnswer, MsgKind::Warning, Form::Text},
    {Outcome::UnsupportedDevice, text::kUnsupportedDevice, MsgKind::Warning, Form::Text},
    {Outcome::DeviceNotSelected, text::kDeviceSelectError, MsgKind::Warning, Form::Text},
    {Outcome::ClockModeNotSelected, text::kClockModeError, MsgKind::Warning, Form::Text},
    {Outcome::BitRateNotSelected, text::kBitRateError, MsgKind::Warning, Form::Text},
    {Outcome::ProgramStateRefused, text::kProgramStateError, MsgKind::Warning, Form::Text},
    {Outcome::UserMatNotSelected, text::kUserMatSelectError, MsgKind::Warning, Form::Text},
    {Outcome::UserBootMatNotSelected, text::kUserBootMatSelectError, MsgKind::Warning, Form::Text},
    {Outcome::RecordRefused, text::kWriteErrorPrefix, MsgKind::Warning, Form::WithDevice},
    {Outcome::AbnormalReply, text::kAbnormalReplyPrefix, MsgKind::Warning, Form::WithDevice},
    {Outcome::EndRecordError, text::kWriteFailedPrefix, MsgKind::Warning, Form::WithDevice},
};

}  // namespace

std::optional<OperatorMessage> MessageFor(const Result& result, std::string_view port_name) {
  for (const Row& row : kRows) {
    if (row.outcome != result.outcome) continue;
    std::string text(row.text);
    if (row.form == Form::AfterPort) text.insert(0, EscapedText(port_name));
    if (row.form == Form::WithDevice) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", result.device_byte.value_or(0));
      text += digits;
      text += text::kHexSuffix;
    }
    return OperatorMessage{std::move(text), row.kind};
  }
  return std::nullopt;
}

}  // namespace qm

namespace qm {

std::optional<std::string> RefusedDeviceDetail(Outcome outcome, std::string_view device_code) {
  if (outcome != Outcome::UnsupportedDevice || device_code.empty()) return std::nullopt;
  return std::string(text::kCliDeviceCodePrefix) + EscapedText(device_code) +
         std::string(text::kCliDeviceCodeExpected) + std::string(wire::kDeviceCode);
}

}  // namespace qm
