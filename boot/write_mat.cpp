#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "boot/boot_protocol.h"
#include "boot/cancel_flag.h"
#include "boot/exchange.h"
#include "boot/user_boot_image.h"
#include "boot/wrt_flash.h"
#include "feedback/texts.h"

namespace qm {

namespace {

std::string WithHex(std::string_view prefix, std::uint8_t value) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", value);
  return std::string(prefix) + digits + std::string(text::kHexSuffix);
}

// What differs between the two areas.
struct Area {
  int (*select)(Port&);
  std::string_view select_error;
  std::span<const std::uint8_t> source;  // programmed from address 0, 0xFF past its end
};

// Shows the warning, sets CancelFlag and gives the failure result.
int DeviceFailure(Feedback& feedback, const std::string& message) {
  feedback.ShowMessage(message, MsgKind::Warning, MsgButtons::Ok);
  CancelFlag.store(true);
  return -1;
}

// The programming loop shared by both areas; see WriteUserMat.
int ProgramArea(Port& port, Feedback& feedback, const Area& area) {
  const Cursor saved = feedback.GetCursor();
  feedback.SetCursor(Cursor::HourGlass);
  feedback.ProcessEvents();
  const std::int64_t length = static_cast<std::int64_t>(area.source.size());
  const std::int32_t maximum = static_cast<std::int32_t>(length);
  const std::int32_t step_size = maximum / 20;
  feedback.ProgressSetPosition(0);
  feedback.ProgressSetMax(maximum);
  feedback.ProgressSetStep(step_size);
  feedback.SetStatus(text::kWriting);

  int result = 1;
  if (area.select(port) != 1) {
    feedback.ShowMessage(area.select_error, MsgKind::Warning, MsgButtons::Ok);
    result = -1;
  } else {
    std::int64_t offset = 0;
    std::int64_t threshold = step_size;
    while (offset < length && !CancelFlag.load()) {
      std::array<std::uint8_t, wire::kRecordSize> record{};
      record[0] = wire::kProgram128;
      for (int k = 0; k < 4; ++k) record[1 + k] = static_cast<std::uint8_t>(offset >> (24 - 8 * k));
      for (std::size_t i = 0; i < wire::kRecordDataSize; ++i) {
        const std::int64_t index = offset + static_cast<std::int64_t>(i);
        record[wire::kRecordHeaderSize + i] =
            index < length ? area.source[static_cast<std::size_t>(index)] : 0xFF;
      }
      offset += static_cast<std::int64_t>(wire::kRecordDataSize);
      record.back() = wire::Checksum(std::span(record).first(wire::kRecordSize - 1));
      port.Write(std::span(record).first(wire::kRecordHeaderSize));
      port.Write(std::span(record).subspan(wire::kRecordHeaderSize));

      std::array<std::uint8_t, 1> reply{};
      if (port.Read(reply) == 0) {
        result = DeviceFailure(feedback, std::string(text::kNoAnswer));
        break;
      }
      if (reply[0] == wire::kProgramError) {
        port.Read(reply);  // the error code; if it does not come, 0xD0 stays
        result = DeviceFailure(feedback, WithHex(text::kWriteErrorPrefix, reply[0]));
        break;
      }
      if (reply[0] != wire::kAck) {
        result = DeviceFailure(feedback, WithHex(text::kAbnormalReplyPrefix, reply[0]));
        break;
      }
      if (offset > threshold) {
        feedback.ProgressStepIt();
        threshold += step_size;
      }
      feedback.ProcessEvents();
    }

    if (result == 1) {
      if (CancelFlag.load()) {
        ReportCancelled(feedback);
        result = -1;
      } else {
        const std::uint8_t end[] = {wire::kProgram128, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::uint8_t checksum[] = {wire::kEndRecordChecksum};
        port.Write(end);
        port.Write(checksum);
        std::array<std::uint8_t, 2> reply{};
        std::size_t got = port.Read(reply);
        if (got == 0)
          result = DeviceFailure(feedback, std::string(text::kNoAnswer));
        else if (got == 2)
          result = DeviceFailure(feedback, WithHex(text::kWriteFailedPrefix, reply[1]));
        else if (reply[0] != wire::kAck)
          result = DeviceFailure(feedback, WithHex(text::kAbnormalReplyPrefix, reply[0]));
      }
    }
  }

  port.Close();
  feedback.SetCursor(saved);
  feedback.ProgressHide();
  return result;
}

}  // namespace

void ReportCancelled(Feedback& feedback) {
  feedback.ProgressHide();
  feedback.ShowMessage(text::kWriteCancelled, MsgKind::Error, MsgButtons::Ok);
}

int SelectUserMat(Port& port) {
  const std::uint8_t command[] = {wire::kSelectUserMat};
  return AckedCommand(port, command);
}

int SelectUserBootMat(Port& port) {
  const std::uint8_t command[] = {wire::kSelectUserBootMat};
  return AckedCommand(port, command);
}

int WriteUserMat(Port& port, std::span<const std::uint8_t> image, Feedback& feedback) {
  return ProgramArea(port, feedback, {SelectUserMat, text::kUserMatSelectError, image});
}

int WriteUserBootMat(Port& port, const std::array<std::uint8_t, 3>& mac, Feedback& feedback) {
  const UserBootImage image = UserBootImageWithMac(mac);
  return ProgramArea(port, feedback, {SelectUserBootMat, text::kUserBootMatSelectError, image});
}

}  // namespace qm
