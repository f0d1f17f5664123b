// Fast waiting against the virtual device in process, on a fake clock: for every reply shape
// of the set-up, a job with fast waiting sends the same bytes and ends the same way as with the
// default waiting, and never takes longer.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "boot/exchange.h"
#include "feedback/event_texts.h"
#include "feedback/feedback_observer.h"
#include "feedback/recording_feedback.h"
#include "job/jobs.h"
#include "sim/faults.h"
#include "sim/paced_line.h"
#include "sim/sim_port.h"
#include "tests/in_process_device.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

struct JobRun {
  JobReport report;
  std::vector<std::uint8_t> received;  // every byte the device received, in order
  sim::Time took{0};                   // on the device's clock
};

// The virtual device's port with one reply reshaped as it is queued: the first reply whose device
// transcript line begins with `reply` (none when empty) comes `late`, and/or is followed by one
// `extra` byte `gap` after its last.
struct Reshape {
  std::string_view reply;
  sim::Time late{0};
  std::optional<std::uint8_t> extra;
  sim::Time gap{0};
};

Reshape Late(std::string_view reply, sim::Time late) {
  Reshape r;
  r.reply = reply;
  r.late = late;
  return r;
}

Reshape Extra(std::string_view reply, std::uint8_t extra, sim::Time gap = {}) {
  Reshape r;
  r.reply = reply;
  r.extra = extra;
  r.gap = gap;
  return r;
}

class ReshapingPort : public Port {
 public:
  ReshapingPort(sim::Device& device, sim::FakeClock& clock, const Reshape& reshape)
      : device_(device), port_(device, clock), reshape_(reshape) {}

  void SetDtrRts() override { port_.SetDtrRts(); }
  void Configure(int bit_rate, const ReadTimeouts& timeouts) override {
    port_.Configure(bit_rate, timeouts);
  }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return port_.Read(buffer); }
  void Write(std::span<const std::uint8_t> bytes) override {
    auto& queue = device_.output();
    const std::size_t before = queue.size();
    port_.Write(bytes);
    if (done_ || reshape_.reply.empty() || queue.size() == before || device_.transcript().empty() ||
        !device_.transcript().back().what.starts_with(reshape_.reply))
      return;
    done_ = true;
    for (std::size_t i = before; i < queue.size(); ++i) queue[i].at += reshape_.late;
    if (reshape_.extra) queue.push_back({*reshape_.extra, queue.back().at + reshape_.gap});
  }
  PortError Failure() const override { return port_.Failure(); }
  void Close() override { port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }
  std::chrono::nanoseconds Now() const override { return port_.Now(); }
  void Pause(std::chrono::nanoseconds duration) override { port_.Pause(duration); }

 private:
  sim::Device& device_;
  sim::SimPort port_;
  Reshape reshape_;
  bool done_ = false;
};

// A MAC job against the device in process, with the reply `reshape` names reshaped.
JobRun MacJob(const char* fault, int bit_rate, bool fast, const Reshape& reshape = {}) {
  test::InProcessDevice dev(fault);
  RecordingFeedback fb;
  FeedbackObserver seen(fb);
  CancelToken cancel;
  const PortOpener opener = [&](const std::string&) -> OpenedPort {
    return PortPtr(std::make_unique<ReshapingPort>(dev.device(), dev.clock, reshape));
  };
  JobContext job{opener, cancel, seen, bit_rate};
  job.fast = fast;
  JobRun run;
  run.report = RunMacJob({0x12, 0x34, 0x56}, "SIM", job);
  EXPECT_EQ(dev.device().transcript_dropped(), 0u);
  for (const auto& entry : dev.device().transcript())
    for (std::size_t i = 0; i < entry.repeats; ++i)
      run.received.insert(run.received.end(), entry.received.begin(), entry.received.end());
  run.took = dev.clock.now;
  return run;
}

TEST(FastWaiting, SameBytesAndDecisionForEveryReplyShape) {
  struct Case {
    const char* fault;  // the device's reply shape
    int bit_rate;
    Outcome outcome;
  } cases[] = {
      {nullptr, 9600, Outcome::Done},                         // acks, full inquiry
      {nullptr, 19200, Outcome::Done},                        // confirmation at a new rate
      {nullptr, 38400, Outcome::Done},                        //
      {"refuse=device", 9600, Outcome::DeviceNotSelected},    // error pair
      {"refuse=clock", 9600, Outcome::ClockModeNotSelected},  //
      {"refuse=bitrate", 38400, Outcome::BitRateNotSelected},
      {"rate-refuse", 38400, Outcome::BitRateNotSelected},
      {"refuse=erase", 9600, Outcome::ProgramStateRefused},
      {"device-code=0102", 9600, Outcome::UnsupportedDevice},  // inquiry, other code
      {"inquiry-short", 9600, Outcome::UnsupportedDevice},     // shorter than its size byte
      {"confirm-two", 9600, Outcome::BitRateNotSelected},      // two bytes still fail
      {"confirm-two", 38400, Outcome::BitRateNotSelected},
      {"confirm-none", 38400, Outcome::BitRateNotSelected},
      {"erase-ms=35000", 9600, Outcome::Done},                 // late, within the erase wait
      {"erase-ms=45000", 9600, Outcome::ProgramStateRefused},  // later than the erase wait
      {"e6-none", 9600, Outcome::NotReady},
      {"record-error=2:11", 38400, Outcome::RecordRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault ? c.fault : "no fault") + " at " + std::to_string(c.bit_rate));
    const JobRun full = MacJob(c.fault, c.bit_rate, false);
    const JobRun fast = MacJob(c.fault, c.bit_rate, true);
    EXPECT_EQ(full.report.outcome.outcome, c.outcome);
    EXPECT_EQ(fast.report.outcome, full.report.outcome);
    EXPECT_EQ(fast.report.result, full.report.result);
    EXPECT_EQ(fast.report.closed, full.report.closed);
    EXPECT_EQ(OutcomeText(fast.report, "SIM"), OutcomeText(full.report, "SIM"));
    EXPECT_EQ(fast.received, full.received);
    EXPECT_LE(fast.took, full.took);
  }
}

// Replies that keep fast waiting's promise (one burst per command) but not its usual timing or
// length: fast waiting decides as the default does, sends the same bytes and says the same.
// Late but whole: within the default's 1,320 ms read of 32 bytes, and beyond it. An extra byte
// in the burst after each kind of reply (an ACK among them, which a later read would take for
// its own reply), right behind the reply. A stray ACK a few byte-times after the reply, before
// the host sends its next command: never that command's reply (after the area selection, an
// ACK left on the line would be taken for every record's in turn, and the end record's reply
// would come as two bytes).
TEST(FastWaiting, DecidesAsTheDefaultOnEveryReplyShape) {
  using Ms = std::chrono::milliseconds;
  const auto byte_times = [](int n, int bit_rate) {
    return sim::Time(std::chrono::seconds(10 * n)) / bit_rate;
  };
  struct Case {
    const char* what;
    Reshape reshape;
    int bit_rate = 9600;
    Outcome outcome = Outcome::Done;
    const char* fault = nullptr;
  } cases[] = {
      {"late inquiry reply", Late("device inquiry", Ms(1200))},
      {"late device selection ack", Late("device selection", Ms(1200))},
      {"late clock mode ack", Late("clock mode selection", Ms(1200))},
      {"late bit-rate ack", Late("bit-rate selection", Ms(1200))},
      {"late bit-rate ack, faster rate", Late("bit-rate selection", Ms(1200)), 38400},
      {"late confirmation", Late("bit-rate confirmation", Ms(1200)), 38400},
      {"late area selection ack", Late("user boot MAT selection", Ms(1200))},
      {"late error reply", Late("selection (error)", Ms(1200)), 9600, Outcome::DeviceNotSelected,
       "refuse=device"},
      {"inquiry later than a read", Late("device inquiry", Ms(1400)), 9600,
       Outcome::UnsupportedDevice},
      {"clock mode ack later than a read", Late("clock mode selection", Ms(1400)), 9600,
       Outcome::ClockModeNotSelected},
      {"ACK after the inquiry reply", Extra("device inquiry", wire::kAck)},
      {"NAK after the inquiry reply", Extra("device inquiry", 0x15)},
      {"ACK after the device selection ack", Extra("device selection", wire::kAck)},
      {"NAK after the device selection ack", Extra("device selection", 0x15)},
      {"ACK after the clock mode ack", Extra("clock mode selection", wire::kAck)},
      {"ACK after the bit-rate ack", Extra("bit-rate selection", wire::kAck)},
      {"ACK after the confirmation", Extra("bit-rate confirmation", wire::kAck), 9600,
       Outcome::BitRateNotSelected},
      {"ACK after the erase ack", Extra("programming/erasure state", wire::kAck)},
      {"NAK after the erase ack", Extra("programming/erasure state", 0x15)},
      {"ACK after the area selection ack", Extra("user boot MAT selection", wire::kAck)},
      {"ACK after an error reply", Extra("selection (error)", wire::kAck), 9600,
       Outcome::ClockModeNotSelected, "refuse=clock"},
      {"stray ACK 3 byte-times after the inquiry reply",
       Extra("device inquiry", wire::kAck, byte_times(3, 9600))},
      {"stray ACK 3 byte-times after the device selection ack",
       Extra("device selection", wire::kAck, byte_times(3, 38400)), 38400},
      {"stray ACK 3 byte-times after the erase ack",
       Extra("programming/erasure state", wire::kAck, byte_times(3, 38400)), 38400},
      {"stray ACK 3 byte-times after the area selection ack",
       Extra("user boot MAT selection", wire::kAck, byte_times(3, 9600))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.bit_rate));
    const JobRun full = MacJob(c.fault, c.bit_rate, false, c.reshape);
    const JobRun fast = MacJob(c.fault, c.bit_rate, true, c.reshape);
    EXPECT_EQ(full.report.outcome.outcome, c.outcome);
    EXPECT_EQ(fast.report.outcome, full.report.outcome);
    EXPECT_EQ(fast.report.result, full.report.result);
    EXPECT_EQ(fast.report.closed, full.report.closed);
    EXPECT_EQ(OutcomeText(fast.report, "SIM"), OutcomeText(full.report, "SIM"));
    EXPECT_EQ(fast.received, full.received);
  }
}

TEST(FastWaiting, SetUpWaitsNoLongerThanItsReplies) {
  // The default set-up waits 500 ms of quiet after each of its seven one-byte replies and
  // drains for 1,010 ms; fast waiting spends a small fraction of that on a device that answers
  // at once.
  for (int bit_rate : {9600, 38400}) {
    SCOPED_TRACE(bit_rate);
    const JobRun full = MacJob(nullptr, bit_rate, false);
    const JobRun fast = MacJob(nullptr, bit_rate, true);
    ASSERT_EQ(fast.report.outcome, Result(Outcome::Done));
    EXPECT_GE(full.took - fast.took, 4s);
    EXPECT_LT(fast.took, 1s);
  }
}

// A reply of known length that comes late mid-way, far beyond the quiet interval (a device
// whose process was not scheduled, an adapter that holds bytes back), is still read whole: the
// inquiry's reply with a gap inside its head (after the response code) or inside the bytes its
// size byte announces.
TEST(FastWaiting, ReadsAReplyOfKnownLengthWholeAcrossAGap) {
  for (std::size_t split_after : {1u, 5u}) {
    SCOPED_TRACE(split_after);
    sim::Device device;
    sim::FakeClock clock;
    sim::SimPort port(device, clock);
    port.Configure(wire::kBitRate, {4ms, 10ms, 1000ms});  // a few byte-times of quiet
    ReplyBuffer buffer{};
    for (std::uint8_t b : {wire::kSync, wire::kBootStart}) {
      port.Write(std::span(&b, 1));
      ASSERT_EQ(port.Read(std::span(buffer).first(1)), 1u);
    }
    const std::uint8_t inquiry[] = {wire::kInquireDevice};
    port.Write(inquiry);
    auto& queue = device.output();
    ASSERT_EQ(queue.size(), 15u);
    for (std::size_t i = split_after; i < queue.size(); ++i) queue[i].at += 300ms;
    std::vector<std::uint8_t> expected;
    for (const auto& b : queue) expected.push_back(b.value);
    EXPECT_EQ(ReadReply(port, buffer, ReplyShape::Inquiry, Waiting::Fast), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  }
}

// The virtual device's port as a line whose hardware holds received bytes for `hold`.
class HeldPort : public sim::SimPort {
 public:
  HeldPort(sim::Device& device, sim::FakeClock& clock, std::chrono::milliseconds hold)
      : SimPort(device, clock, sim::kByteTime9600), hold_(hold) {}
  std::chrono::milliseconds HoldTime() const override { return hold_; }

 private:
  std::chrono::milliseconds hold_;
};

// A stray byte that comes after the drain with fast waiting has ended (10 ms and twice the port's
// hold time of quiet: 42 ms for a USB adapter of unknown latency, 10 ms for a pseudo-terminal)
// and before the device answers the first synchronisation byte. That answer is one byte with no
// shape to judge, so the stray is taken for it: the set-up stops at 0x55 (whose reply is then
// the device's own 0x00), or at once when the stray is not 0x00, before anything is erased. A
// stray within the short drain, and any stray with the default's drain of one second, is taken
// away and the job is done.
TEST(FastWaiting, AStrayByteAfterTheShortDrainEndsTheSetUpBeforeTheErase) {
  struct Case {
    const char* fault;
    std::chrono::milliseconds hold;
    Outcome fast;
    std::vector<std::uint8_t> fast_received;
  } cases[] = {
      {"stray=43:00", kUnknownHoldTime, Outcome::NotReady, {wire::kSync, wire::kBootStart}},
      {"stray=43:FF", kUnknownHoldTime, Outcome::WrongSyncReply, {wire::kSync}},
      {"stray=11:00", 0ms, Outcome::NotReady, {wire::kSync, wire::kBootStart}},
      {"stray=30:00", kUnknownHoldTime, Outcome::Done, {}},  // within the drain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ", hold " + std::to_string(c.hold.count()) + " ms");
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(fast ? "fast" : "full");
      sim::Faults faults;
      faults.erase_ms = 0;
      ASSERT_TRUE(sim::ParseFault(c.fault, faults));
      sim::DeviceTiming timing;
      timing.byte_time = sim::kByteTime9600;  // paced both ways, as a line
      sim::Device device(faults, timing);
      sim::FakeClock clock;
      RecordingFeedback fb;
      FeedbackObserver seen(fb);
      CancelToken cancel;
      const PortOpener opener = [&](const std::string&) -> OpenedPort {
        return PortPtr(std::make_unique<HeldPort>(device, clock, c.hold));
      };
      JobContext job{opener, cancel, seen, wire::kBitRate};
      job.fast = fast;
      const JobReport report = RunMacJob({0x12, 0x34, 0x56}, "SIM", job);
      std::vector<std::uint8_t> received;
      for (const auto& entry : device.transcript())
        for (std::size_t i = 0; i < entry.repeats; ++i)
          received.insert(received.end(), entry.received.begin(), entry.received.end());
      if (fast && c.fast != Outcome::Done) {
        EXPECT_EQ(report.outcome.outcome, c.fast);
        EXPECT_EQ(received, c.fast_received);
        EXPECT_FALSE(report.erased.user_boot);
      } else {
        EXPECT_EQ(report.outcome.outcome, Outcome::Done);
      }
    }
  }
}

}  // namespace
}  // namespace qm
