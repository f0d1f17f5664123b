#include <array>
#include <span>

#include "boot/boot_protocol.h"
#include "boot/cancel_flag.h"
#include "boot/exchange.h"
#include "boot/wrt_flash.h"
#include "feedback/texts.h"

namespace qm {

int InquireDevice(Port& port) {
  ReplyBuffer buffer{};
  const std::uint8_t command[] = {wire::kInquireDevice};
  port.Write(command);
  port.Read(buffer);
  auto code = std::span(buffer).subspan(wire::kInquiryCodeOffset, wire::kDeviceCode.size());
  return std::equal(code.begin(), code.end(), wire::kDeviceCode.begin()) ? 1 : -1;
}

int SelectDevice(Port& port) {
  return AckedCommand(port, wire::kSelectDeviceCommand);
}

int SelectClockMode(Port& port) {
  return AckedCommand(port, wire::kSelectClockModeCommand);
}

int SelectBitRate(Port& port) {
  ReplyBuffer buffer{};
  Exchange(port, wire::kSelectBitRateCommand, buffer);
  if (buffer[0] != wire::kAck) return -1;
  // Confirmation: send the reply's first byte back; exactly one 0x06 must come.
  port.Write(std::span(buffer).first(1));
  std::size_t got = port.Read(buffer);
  return got == 1 && buffer[0] == wire::kAck ? 1 : -1;
}

int EnterProgramState(Port& port, Feedback& feedback) {
  ReplyBuffer buffer{};
  const std::uint8_t command[] = {wire::kEnterProgramState};
  std::copy(std::begin(command), std::end(command), buffer.begin());
  port.Write(std::span(buffer).first(1));
  for (int i = 0; i < wire::kEraseReads; ++i) {
    if (CancelFlag.load()) return 0;
    port.Read(buffer);
    if (buffer[0] == wire::kAck) return 1;
    feedback.ProcessEvents();  // a 40-second erase: the window repaints, Cancel is served
  }
  return -1;
}

namespace {
int GiveUp(Port& port) {
  port.Close();
  return -1;
}
int Cancelled(Port& port, Feedback& feedback) {
  ReportCancelled(feedback);
  return GiveUp(port);
}
}  // namespace

int ConnectBoot(Port& port, Feedback& feedback) {
  feedback.SetStatus(text::kPreparing);
  const std::uint8_t sync[] = {wire::kSync};
  const std::uint8_t start[] = {wire::kBootStart};
  std::array<std::uint8_t, 1> reply{};

  for (int attempts = 0;;) {
    if (CancelFlag.load()) return Cancelled(port, feedback);
    port.Write(sync);
    if (port.Read(reply) == 1) {
      if (reply[0] != wire::kSync) return GiveUp(port);
      if (CancelFlag.load()) return Cancelled(port, feedback);
      port.Write(start);
      if (port.Read(reply) != 1 || reply[0] != wire::kBootReady) return GiveUp(port);

      struct Step {
        int (*run)(Port&);
        std::string_view failure;
      };
      const Step steps[] = {{InquireDevice, text::kUnsupportedDevice},
                            {SelectDevice, text::kDeviceSelectError},
                            {SelectClockMode, text::kClockModeError},
                            {SelectBitRate, text::kBitRateError}};
      for (const Step& step : steps) {
        if (CancelFlag.load()) return Cancelled(port, feedback);
        if (step.run(port) != 1) {
          feedback.ShowMessage(step.failure, MsgKind::Warning, MsgButtons::Ok);
          return GiveUp(port);
        }
      }
      if (CancelFlag.load()) return Cancelled(port, feedback);
      const int erased = EnterProgramState(port, feedback);
      if (erased == 0) return Cancelled(port, feedback);
      if (erased != 1) {
        feedback.ShowMessage(text::kProgramStateError, MsgKind::Warning, MsgButtons::Ok);
        return GiveUp(port);
      }
      return 1;
    }
    feedback.ProcessEvents();
    if (CancelFlag.load()) return Cancelled(port, feedback);
    if (++attempts >= wire::kSyncAttempts) {
      feedback.ShowMessage(text::kNoAnswer, MsgKind::Warning, MsgButtons::Ok);
      return GiveUp(port);
    }
  }
}

}  // namespace qm
