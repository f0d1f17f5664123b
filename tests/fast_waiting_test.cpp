// Fast waiting against the virtual device in process, on a fake clock: for every reply shape
// of the set-up, a job with fast waiting sends the same bytes and ends the same way as with the
// default waiting, and never takes longer.
#include <gtest/gtest.h>

#include <vector>

#include "boot/exchange.h"
#include "feedback/feedback_observer.h"
#include "feedback/recording_feedback.h"
#include "job/jobs.h"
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

JobRun MacJob(const char* fault, int bit_rate, bool fast) {
  test::InProcessDevice dev(fault);
  RecordingFeedback fb;
  FeedbackObserver seen(fb);
  CancelToken cancel;
  JobContext job{dev.Opener(), cancel, seen, bit_rate};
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
    EXPECT_EQ(fast.report.closing_message, full.report.closing_message);
    EXPECT_EQ(fast.received, full.received);
    EXPECT_LE(fast.took, full.took);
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

}  // namespace
}  // namespace qm
