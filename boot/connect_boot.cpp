#include "boot/connect_boot.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "boot/boot_protocol.h"
#include "boot/exchange.h"
#include "serial/port_setup.h"

namespace qm {

namespace {

// The largest gap within a reply: a few byte-times at bit_rate when waiting fast.
std::chrono::microseconds QuietInterval(int bit_rate, Waiting waiting) {
  return waiting == Waiting::Fast ? ByteTimes(wire::kFastQuietByteTimes, bit_rate)
                                  : ReadTimeouts{}.interval;
}

}  // namespace

std::string Inquiry::Code() const {
  if (reply.size() < wire::kInquiryCodeOffset + wire::kDeviceCode.size()) return {};
  const auto code = reply.begin() + wire::kInquiryCodeOffset;
  return std::string(code, code + wire::kDeviceCode.size());
}

Inquiry InquireDevice(Port& port, Waiting waiting) {
  ReplyBuffer buffer{};
  const std::uint8_t command[] = {wire::kInquireDevice};
  port.Write(command);
  const std::size_t got = ReadReply(port, buffer, ReplyShape::Inquiry, waiting);
  auto code = std::span(buffer).subspan(wire::kInquiryCodeOffset, wire::kDeviceCode.size());
  const Outcome outcome = std::equal(code.begin(), code.end(), wire::kDeviceCode.begin())
                              ? Outcome::Done
                              : Outcome::UnsupportedDevice;
  return {outcome, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)};
}

Outcome SelectDevice(Port& port, Waiting waiting) {
  // No reply leaves the command's own 0x10 in the buffer, which is not 0x06, so silence counts as
  // a refusal.
  return AckedCommand(port, wire::kSelectDeviceCommand, waiting) ? Outcome::Done
                                                                 : Outcome::DeviceNotSelected;
}

Outcome SelectClockMode(Port& port, Waiting waiting) {
  return AckedCommand(port, wire::kSelectClockModeCommand, waiting) ? Outcome::Done
                                                                    : Outcome::ClockModeNotSelected;
}

namespace {

// One selection of bit_rate; `refused` tells whether the device answered it with an error
// reply (and so still waits for a selection).
Outcome SelectOnce(Port& port, int bit_rate, Waiting waiting, bool& refused) {
  ReplyBuffer buffer{};
  Exchange(port, wire::SelectBitRateCommand(bit_rate), buffer, waiting);
  const auto acknowledged = port.Now();
  refused = buffer[0] == wire::kErrorBase + wire::kSelectBitRate;
  if (buffer[0] != wire::kAck) return Outcome::BitRateNotSelected;
  if (bit_rate != wire::kBitRate) {
    // The device talks at the new rate from its acknowledgement on. The rest counts from the
    // acknowledgement, so the time the port takes to switch (an adapter's own request) is part
    // of it.
    InitComPort(port, bit_rate, wire::kReadTotalConstantMs, QuietInterval(bit_rate, waiting));
    if (port.RateFailure()) return Outcome::PortRateRefused;
    const std::chrono::nanoseconds rest =
        waiting == Waiting::Fast ? wire::kFastBitRateSwitchRest : wire::kBitRateSwitchRest;
    if (const auto rested = port.Now() - acknowledged; rested < rest) port.Pause(rest - rested);
  }
  // Confirmation: send the reply's first byte back; exactly one 0x06 must come.
  port.Write(std::span(buffer).first(1));
  std::size_t got = ReadReply(port, buffer, ReplyShape::Quiet, waiting);
  return got == 1 && buffer[0] == wire::kAck ? Outcome::Done : Outcome::BitRateNotSelected;
}

// Whether the port takes bit_rate: set to it and back to the rate in use, nothing sent.
bool PortTakes(Port& port, int bit_rate, Waiting waiting) {
  if (bit_rate == wire::kBitRate) return true;
  InitComPort(port, bit_rate, wire::kReadTotalConstantMs, QuietInterval(bit_rate, waiting));
  const bool taken = !port.RateFailure();
  InitComPort(port, wire::kBitRate, wire::kReadTotalConstantMs,
              QuietInterval(wire::kBitRate, waiting));
  return taken;
}

}  // namespace

Outcome SelectBitRate(Port& port, int bit_rate, Waiting waiting) {
  bool refused = false;
  return SelectOnce(port, bit_rate, waiting, refused);
}

RateSelection SelectFastestBitRate(Port& port, const CancelToken& cancel, Waiting waiting) {
  for (auto rate = wire::kBitRates.rbegin(); rate != wire::kBitRates.rend(); ++rate) {
    if (!PortTakes(port, *rate, waiting)) continue;
    if (cancel.Requested()) return {Outcome::Cancelled};
    bool refused = false;
    const Outcome selected = SelectOnce(port, *rate, waiting, refused);
    if (selected == Outcome::Done) return {selected, *rate};
    if (!refused) return {selected};
  }
  return {Outcome::BitRateNotSelected};
}

Outcome EnterProgramState(Port& port, const CancelToken& cancel) {
  ReplyBuffer buffer{};
  const std::uint8_t command[] = {wire::kEnterProgramState};
  // Puts 0x40 in byte 0, so a read that brings nothing is not taken for an acknowledgement.
  std::copy(std::begin(command), std::end(command), buffer.begin());
  port.Write(std::span(buffer).first(1));
  // A silent read of 32 bytes lasts 32 x 10 + 1,000 = 1,320 ms, so 30 of them give about 40 s. A
  // reply that does not start with 0x06 uses up one read and the wait goes on.
  for (int i = 0; i < wire::kEraseReads; ++i) {
    if (cancel.Requested()) return Outcome::Cancelled;
    ReadReply(port, buffer, ReplyShape::Quiet, Waiting::Full);
    if (buffer[0] == wire::kAck) return Outcome::Done;
    if (IsGone(port)) return Outcome::PortGone;
  }
  return Outcome::ProgramStateRefused;
}

namespace {

// Whether synchronisation goes on after an unanswered byte; tells the countdown when waiting.
class SyncBudget {
 public:
  // The deadline is fixed here, before the first byte goes out. Port and watch are held by
  // reference and must outlive this object.
  SyncBudget(const Port& port, const ConnectWatch& sync)
      : port_(port), sync_(sync), until_(port.Now() + sync.wait) {}

  bool Another() {
    // Called after each unanswered byte: the 31st call tests 31 < 31 and stops, so at most 31
    // bytes are sent.
    if (sync_.wait.count() <= 0) return ++attempts_ < wire::kSyncAttempts;
    const auto left = until_ - port_.Now();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    if (sync_.countdown) {
      // Whole seconds, rounded up: the countdown shows 1 until the wait has passed.
      sync_.countdown(std::chrono::ceil<std::chrono::seconds>(left));
      told_ = true;
    }
    return true;
  }

  // A device answered: a countdown that was shown hears zero seconds left.
  void Answered() const {
    if (told_ && sync_.countdown) sync_.countdown(std::chrono::seconds::zero());
  }

 private:
  const Port& port_;
  const ConnectWatch& sync_;
  std::chrono::nanoseconds until_;
  int attempts_ = 0;
  bool told_ = false;
};

Outcome Connect(Port& port, const CancelToken& cancel, int bit_rate, Waiting waiting,
                const ConnectWatch& wait) {
  const std::uint8_t sync[] = {wire::kSync};
  const std::uint8_t start[] = {wire::kBootStart};
  std::array<std::uint8_t, 1> reply{};

  // Up to the set-up sequence the device has said nothing but the synchronisation replies: a
  // cancel seen there ends the job without a message of its own.
  for (SyncBudget budget(port, wait);;) {
    if (cancel.Requested()) return Outcome::CancelledBeforeAnswer;
    port.Write(sync);
    if (port.Read(reply) == 1) {
      budget.Answered();
      if (reply[0] != wire::kSync) return Outcome::WrongSyncReply;
      if (cancel.Requested()) return Outcome::CancelledBeforeAnswer;
      port.Write(start);
      if (port.Read(reply) != 1 || reply[0] != wire::kBootReady) return Outcome::NotReady;
      if (cancel.Requested()) return Outcome::CancelledBeforeAnswer;
      const Inquiry inquiry = InquireDevice(port, waiting);
      if (wait.inquired) wait.inquired(inquiry);
      if (inquiry.outcome != Outcome::Done) return inquiry.outcome;
      for (Outcome (*step)(Port&, Waiting) : {SelectDevice, SelectClockMode}) {
        if (cancel.Requested()) return Outcome::Cancelled;
        if (Outcome o = step(port, waiting); o != Outcome::Done) return o;
      }
      if (cancel.Requested()) return Outcome::Cancelled;
      const RateSelection rate =
          bit_rate == wire::kAutoBitRate
              ? SelectFastestBitRate(port, cancel, waiting)
              : RateSelection{SelectBitRate(port, bit_rate, waiting), bit_rate};
      if (rate.outcome != Outcome::Done) return rate.outcome;
      if (wait.selected) wait.selected(rate.bit_rate);
      if (cancel.Requested()) return Outcome::Cancelled;
      if (wait.erasing) wait.erasing();
      return EnterProgramState(port, cancel);
    }
    if (IsGone(port)) return Outcome::PortGone;
    if (cancel.Requested()) return Outcome::CancelledBeforeAnswer;
    if (!budget.Another()) return Outcome::NoAnswer;
  }
}

}  // namespace

Outcome ConnectBoot(Port& port, const CancelToken& cancel, int bit_rate, Waiting waiting,
                    const ConnectWatch& wait) {
  if (waiting == Waiting::Fast)
    InitComPort(port, wire::kBitRate, wire::kReadTotalConstantMs,
                QuietInterval(wire::kBitRate, waiting));
  const Outcome connected = Connect(port, cancel, bit_rate, waiting, wait);
  // A cancel stands as it is, whatever became of the port (as UnlessGone keeps Cancelled).
  if (connected == Outcome::CancelledBeforeAnswer) return connected;
  return UnlessGone(port, connected).outcome;
}

}  // namespace qm
