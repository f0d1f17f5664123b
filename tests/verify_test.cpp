// Verification by the device's sum checks: the totals' arithmetic, the sum checks against the
// virtual device on a fake clock, the verified writes' outcomes, and the wire of both jobs with
// and without verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boot/area_total.h"
#include "boot/boot_protocol.h"
#include "boot/connect_boot.h"
#include "boot/sum_check.h"
#include "boot/user_boot_image.h"
#include "boot/verified_write.h"
#include "feedback/outcome_texts.h"
#include "image/program_image.h"
#include "job/jobs.h"
#include "sim/sim_port.h"
#include "tests/event_recorder.h"
#include "tests/in_process_device.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The area as the device holds it after the image went out in records onto an area that was
// all 0xFF: the image, then 0xFF. Its total added up byte by byte, modulo 2^32.
std::uint32_t AreaTotalAfter(std::span<const std::uint8_t> image, std::size_t area_size) {
  std::vector<std::uint8_t> area(area_size, 0xFF);
  std::copy(image.begin(), image.end(), area.begin());
  std::uint64_t total = 0;
  for (std::uint8_t b : area) total += b;
  return static_cast<std::uint32_t>(total);
}

Bytes Pattern(std::size_t length) {
  Bytes image(length);
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 7);
  return image;
}

TEST(AreaTotal, ProgrammedTotalIsTheAreaAddedUp) {
  const std::uint32_t user_mat = 0xFF * wire::kUserMatSize;
  const std::uint32_t user_boot_mat = 0xFF * std::uint32_t{0x2000};
  const UserBootImage boot = UserBootImageWithMac({0x12, 0x34, 0x56});
  struct Case {
    const char* name;
    Bytes image;
    std::uint32_t erased;
    std::size_t area;
    std::uint32_t recorded;  // bytes in records
  } cases[] = {
      {"empty image", {}, user_mat, wire::kUserMatSize, 0},
      {"one byte", {0x12}, user_mat, wire::kUserMatSize, 128},
      {"129 bytes", Pattern(129), user_mat, wire::kUserMatSize, 256},
      {"full 512 KiB image", Pattern(wire::kUserMatSize), user_mat, wire::kUserMatSize,
       wire::kUserMatSize},
      {"user-boot image with a MAC", Bytes(boot.begin(), boot.end()), user_boot_mat, 0x2000,
       60 * 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsErasedTotal(c.erased));
    EXPECT_EQ(RecordedLength(c.image.size()), c.recorded);
    EXPECT_EQ(ProgrammedTotal(c.erased, c.image), AreaTotalAfter(c.image, c.area));
  }
  // By hand: one byte 0x12 takes a record of 0x12 and 127 x 0xFF in place of 128 x 0xFF.
  EXPECT_EQ(ProgrammedTotal(user_mat, Bytes{0x12}), user_mat - 0xFF + 0x12);
  // Modulo 2^32: from a total of 0 (as a 32-bit total of 0xFF x 2^32 / 0xFF bytes would be).
  EXPECT_EQ(ProgrammedTotal(0, Bytes{0x12}), 0xFFFFFF13u);
  EXPECT_EQ(ByteTotal(Bytes(16, 0xFF)), 16u * 0xFF);
  EXPECT_FALSE(IsErasedTotal(user_mat - 0x80));
  EXPECT_TRUE(IsErasedTotal(0));
}

sim::Faults WithFault(const char* option) {
  sim::Faults f;
  f.erase_ms = 0;
  if (option) {
    EXPECT_TRUE(sim::ParseFault(option, f)) << option;
  }
  return f;
}

// A device in the programming/erasure state and a port on it.
struct Rig {
  explicit Rig(const char* fault = nullptr) : device(WithFault(fault)), port(device, clock) {
    port.Configure(wire::kBitRate, ReadTimeouts{});
    EXPECT_EQ(ConnectBoot(port, cancel), Outcome::Done);
  }
  sim::Device device;
  sim::FakeClock clock;
  sim::SimPort port;
  CancelToken cancel;
};

TEST(SumCheck, TheDeviceAddsUpEachArea) {
  Rig r;
  const SumCheck user = SumCheckUserMat(r.port);
  EXPECT_EQ(user.outcome, SumCheckOutcome::Done);
  EXPECT_EQ(user.total, 0xFFu * wire::kUserMatSize);
  const SumCheck boot = SumCheckUserBootMat(r.port);
  EXPECT_EQ(boot.outcome, SumCheckOutcome::Done);
  EXPECT_EQ(boot.total, 0xFFu * 0x2000);
  // One byte out, the 7 bytes of the reply back: 0x5B, 4, the total big-endian, checksum.
  EXPECT_EQ(r.port.writes.back(), Bytes{0x4A});
  EXPECT_EQ(r.device.transcript().back().answered,
            (Bytes{0x5A, 0x04, 0x00, 0x1F, 0xE0, 0x00, 0xA3}));
}

TEST(SumCheck, RefusedSlowAndOutOfTurn) {
  {
    Rig r("sumcheck-unsupported");
    const SumCheck check = SumCheckUserMat(r.port);
    EXPECT_EQ(check.outcome, SumCheckOutcome::Refused);
    EXPECT_EQ(check.device_byte, std::optional<std::uint8_t>(0x80));
  }
  {
    // Four seconds of adding up: past one read's 1,020 ms, within the sum check's reads.
    Rig r("sumcheck-ms=4000");
    const sim::Time before = r.clock.now;
    EXPECT_TRUE(SumCheckUserMat(r.port).done());
    EXPECT_GE(r.clock.now - before, std::chrono::milliseconds(4000));
  }
  {
    // Longer than five reads of 2 bytes (5 x 1,020 ms): not answered.
    Rig r("sumcheck-ms=6000");
    EXPECT_EQ(SumCheckUserMat(r.port).outcome, SumCheckOutcome::NoAnswer);
  }
  {
    // While an area is selected the device refuses it (sequence error).
    Rig r;
    ASSERT_EQ(SelectUserMat(r.port), Outcome::Done);
    const SumCheck check = SumCheckUserMat(r.port);
    EXPECT_EQ(check.outcome, SumCheckOutcome::Refused);
    EXPECT_EQ(check.device_byte, std::optional<std::uint8_t>(0x51));
  }
}

// A line on which the first sum check's total comes one bit short (an erase that left bit 7
// of one byte low), its checksum made to match.
class ShortErasePort : public sim::SimPort {
 public:
  using SimPort::SimPort;
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t got = SimPort::Read(buffer);
    // The reply's second read: the total's 4 bytes and the checksum.
    if (!changed_ && got == 5 && writes.back() == Bytes{wire::kUserMatSumCheck}) {
      changed_ = true;
      std::uint32_t total = std::uint32_t{buffer[0]} << 24 | std::uint32_t{buffer[1]} << 16 |
                            std::uint32_t{buffer[2]} << 8 | buffer[3];
      total -= 0x80;
      Bytes reply = {wire::kUserMatSumReply,
                     wire::kSumCheckSize,
                     static_cast<std::uint8_t>(total >> 24),
                     static_cast<std::uint8_t>(total >> 16),
                     static_cast<std::uint8_t>(total >> 8),
                     static_cast<std::uint8_t>(total)};
      std::copy(reply.begin() + 2, reply.end(), buffer.begin());
      buffer[4] = wire::Checksum(reply);
    }
    return got;
  }

 private:
  bool changed_ = false;
};

TEST(VerifiedWrite, OutcomesAndTotals) {
  const Bytes image = Pattern(1000);
  const std::uint32_t erased = 0xFF * wire::kUserMatSize;
  const std::uint32_t expected = ProgrammedTotal(erased, image);
  struct Case {
    const char* fault;
    Result result;
    Verification verification;
    bool records_sent;
  } cases[] = {
      {nullptr, Outcome::Done, {true, erased, expected, expected}, true},
      // Record 2's first byte (address 128) keeps its bits low: the ACKs show nothing of it.
      {"stuck-bit=2:FF",
       Outcome::VerifyFailed,
       {false, erased, expected, expected - image[128]},
       true},
      {"sumcheck-unsupported",
       {Outcome::VerifyUnsupported, 0x80},
       {false, std::nullopt, std::nullopt, std::nullopt},
       false},
      {"sumcheck-ms=4000", Outcome::Done, {true, erased, expected, expected}, true},
      {"sumcheck-ms=6000", Outcome::VerifyUnsupported, {false, {}, {}, {}}, false},
      {"refuse=user-mat", Outcome::UserMatNotSelected, {false, erased, {}, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    Rig r(c.fault);
    const std::size_t before = r.port.writes.size();
    Verification verification;
    const Result result =
        WriteUserMatVerified(r.port, image, r.cancel, {}, {}, Waiting::Full, verification);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(verification, c.verification);
    const bool records =
        std::any_of(r.port.writes.begin() + static_cast<long>(before), r.port.writes.end(),
                    [](const Bytes& w) { return w.size() == 5 && w[0] == 0x50; });
    EXPECT_EQ(records, c.records_sent);
    if (!c.records_sent) {
      EXPECT_TRUE(std::all_of(r.device.user_mat().begin(), r.device.user_mat().end(),
                              [](std::uint8_t b) { return b == 0xFF; }));
    }
  }
  {
    SCOPED_TRACE("erase not complete");
    sim::Device device(WithFault(nullptr));
    sim::FakeClock clock;
    ShortErasePort port(device, clock);
    port.Configure(wire::kBitRate, ReadTimeouts{});
    CancelToken cancel;
    ASSERT_EQ(ConnectBoot(port, cancel), Outcome::Done);
    Verification verification;
    EXPECT_EQ(WriteUserMatVerified(port, image, cancel, {}, {}, Waiting::Full, verification),
              Outcome::EraseIncomplete);
    EXPECT_EQ(verification, (Verification{false, erased - 0x80, {}, {}}));
    EXPECT_EQ(port.writes.back(), Bytes{wire::kUserMatSumCheck});  // nothing after it
  }
}

TEST(VerifiedWrite, TheUserBootMatOfTheMacJob) {
  for (const char* fault : {static_cast<const char*>(nullptr), "stuck-bit=2:FF"}) {
    SCOPED_TRACE(fault ? fault : "no fault");
    Rig r(fault);
    const MacSuffix mac{0x12, 0x34, 0x56};
    Verification verification;
    const Result result =
        WriteUserBootMatVerified(r.port, mac, r.cancel, {}, {}, Waiting::Full, verification);
    const UserBootImage image = UserBootImageWithMac(mac);
    const std::uint32_t expected = ProgrammedTotal(0xFF * 0x2000, image);
    EXPECT_EQ(verification.expected_total, expected);
    EXPECT_EQ(verification.device_total, ByteTotal(r.device.user_boot_mat()));
    EXPECT_EQ(result, fault ? Outcome::VerifyFailed : Outcome::Done);
    EXPECT_EQ(verification.verified, !fault);
    EXPECT_EQ(r.port.writes.back(), Bytes{wire::kUserBootMatSumCheck});
  }
}

// The bytes the device received, command by command, over the whole job.
std::vector<Bytes> Received(const sim::Device& device) {
  std::vector<Bytes> out;
  for (const sim::TranscriptEntry& e : device.transcript())
    for (std::size_t k = 0; k < e.repeats; ++k)
      if (!e.received.empty()) out.push_back(e.received);
  return out;
}

// Without verification the wire is exactly that of the job as it always was; with it, the
// area's one-byte sum check after the erase's ACK and after the end record's, nothing else;
// with either waiting.
TEST(VerifiedJobs, TheWireWithAndWithoutVerification) {
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", std::string(300, '\x5A'));
  const Bytes erase = {wire::kEnterProgramState};
  const Bytes end = {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4};
  for (const auto& [mac, fast] : {std::pair{false, false}, std::pair{true, false},
                                  std::pair{false, true}, std::pair{true, true}}) {
    SCOPED_TRACE(std::string(mac ? "mac" : "write") + (fast ? ", fast waiting" : ""));
    std::vector<Bytes> wire_of[2];
    JobReport reports[2];
    for (const bool verify : {false, true}) {
      test::InProcessDevice dev;
      CancelToken cancel;
      test::EventRecorder events;
      JobContext job{dev.Opener(), cancel, events};
      job.verify = verify;
      job.fast = fast;
      reports[verify] =
          mac ? RunMacJob({0x12, 0x34, 0x56}, "SIM", job) : RunWriteJob(file, "SIM", job);
      EXPECT_EQ(reports[verify].result, JobResult::Done);
      wire_of[verify] = Received(dev.device());
    }
    EXPECT_EQ(reports[false].verification.verified, std::nullopt);
    EXPECT_EQ(reports[true].verification.verified, true);
    const Bytes check = {mac ? wire::kUserBootMatSumCheck : wire::kUserMatSumCheck};
    std::vector<Bytes> want;
    for (const Bytes& command : wire_of[false]) {
      want.push_back(command);
      if (command == erase || command == end) want.push_back(check);
    }
    EXPECT_EQ(wire_of[true], want);
    for (const Bytes& command : wire_of[false])
      EXPECT_TRUE(command != Bytes{wire::kUserMatSumCheck} &&
                  command != Bytes{wire::kUserBootMatSumCheck});
  }
}

TEST(VerifiedJobs, AFailedVerificationEndsTheJobWithItsMessage) {
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", std::string(300, '\x5A'));
  struct Case {
    const char* fault;
    std::string_view code;
  } cases[] = {
      {"stuck-bit=2:FF", "verify_failed"},
      {"sumcheck-unsupported", "verify_unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    test::InProcessDevice dev(c.fault);
    CancelToken cancel;
    test::EventRecorder events;
    JobContext job{dev.Opener(), cancel, events};
    job.verify = true;
    const JobReport report = RunWriteJob(file, "SIM", job);
    EXPECT_EQ(report.result, JobResult::Failed);
    EXPECT_EQ(OutcomeCode(report), c.code);
    EXPECT_EQ(report.verification.verified, false);
    // The step's message is the outcome's own (with the device's byte where it sent one).
    const std::string step = "message step warning ok " + std::string(c.code) + " ";
    EXPECT_TRUE(std::any_of(events.lines().begin(), events.lines().end(),
                            [&](const std::string& line) { return line.starts_with(step); }))
        << testing::PrintToString(events.lines());
    // The same device without verification: the job passes as it always did.
    test::InProcessDevice plain(c.fault);
    JobContext unverified{plain.Opener(), cancel, events};
    EXPECT_EQ(RunWriteJob(file, "SIM", unverified).result, JobResult::Done);
  }
}

}  // namespace
}  // namespace qm
