/*
 * Builds the line that explains a failed job in more detail than its message does. JobReasonText
 * picks the explanation by outcome and hands over to the helper for the refused device code, the
 * short inquiry reply or the file fault. An empty optional means there is nothing to add.
 */
#include "feedback/reason_texts.h"

#include <cstdio>
#include <string_view>

#include "boot/boot_protocol.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"

namespace qm {

namespace {

struct FaultRow {
  ReadFault fault;
  std::string_view text;
};

// Every fault a reader gives, once.
constexpr FaultRow kFaultRows[] = {
    {ReadFault::NotOpened, text::kFileNotOpened},
    {ReadFault::ReadError, text::kFileReadError},
    {ReadFault::TooLarge, text::kFileTooLarge},
    {ReadFault::NotARecord, text::kFileNotARecord},
    {ReadFault::UnknownType, text::kFileUnknownType},
    {ReadFault::CutShort, text::kFileCutShort},
    {ReadFault::NotHex, text::kFileNotHex},
    {ReadFault::OddDigits, text::kFileOddDigits},
    {ReadFault::TooLong, text::kFileTooLong},
    {ReadFault::BadCount, text::kFileBadCount},
    {ReadFault::BadChecksum, text::kFileBadChecksum},
    {ReadFault::BeyondImage, text::kFileBeyondImage},
    {ReadFault::NoEndRecord, text::kFileNoEndRecord},
    {ReadFault::NoData, text::kFileNoData},
};

}  // namespace

// The line number is put in front only when it is above zero, so zero stands for a fault of the
// file as a whole. A fault without a row gives nullopt.
std::optional<std::string> FileReasonText(const ReadFailure& failure) {
  for (const FaultRow& row : kFaultRows) {
    if (row.fault != failure.fault) continue;
    std::string text;
    if (failure.line > 0)
      text = std::string(text::kCliReasonLine) + std::to_string(failure.line) + ": ";
    return text + std::string(row.text);
  }
  return std::nullopt;
}

std::optional<std::string> ShortInquiryText(std::span<const std::uint8_t> reply) {
  // The reply must reach the end of the device code, so the code's offset plus its length is the
  // least size that can hold it.
  const std::size_t needed = wire::kInquiryCodeOffset + wire::kDeviceCode.size();
  if (reply.size() >= needed) return std::nullopt;
  if (reply.empty()) return std::string(text::kCliInquiryNoReply);
  std::string bytes;
  for (const std::uint8_t byte : reply) {
    // Room for a space, two digits and the terminating null. The first byte goes without the
    // space, so 0x30 and 0x0B become "30 0B".
    char digits[4];
    std::snprintf(digits, sizeof digits, bytes.empty() ? "%02X" : " %02X", byte);
    bytes += digits;
  }
  return std::string(text::kCliInquiryCutShort) + std::to_string(reply.size()) + " of " +
         std::to_string(needed) + std::string(text::kCliInquiryBytesCame) + bytes + ")";
}

std::optional<std::string> JobReasonText(const JobReport& report) {
  const Outcome outcome = report.outcome.outcome;
  // The order matters: a code that was read explains the refusal best, and the inquiry reply is
  // looked at only when there is none. If that reply was long enough, no reason is given.
  if (auto refused = RefusedDeviceDetail(outcome, report.device_code)) return refused;
  if (outcome == Outcome::UnsupportedDevice) return ShortInquiryText(report.inquiry_reply);
  if (outcome == Outcome::FileUnusable) return FileReasonText(report.file_failure);
  return std::nullopt;
}

}  // namespace qm
