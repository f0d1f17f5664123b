// The virtual device against the wire tables, in process.
#include <gtest/gtest.h>

#include <sstream>

#include "boot/boot_protocol.h"
#include "sim/device.h"
#include "sim/paced_line.h"
#include "sim/sim_port.h"
#include "sim/wire_report.h"

namespace qm::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Sends bytes at the device's current time and takes every reply byte queued so far.
class Host {
 public:
  explicit Host(Faults f = {}) : device(std::move(f)) {}
  Bytes Send(const Bytes& bytes) {
    now += 1ms;
    device.Receive(bytes, now);
    Bytes out;
    for (auto& b : device.output()) {
      out.push_back(b.value);
      now = std::max(now, b.at);
    }
    device.output().clear();
    return out;
  }
  Bytes Record(std::uint32_t address, std::uint8_t fill, int checksum_delta = 0) {
    Bytes r = {wire::kProgram128, static_cast<std::uint8_t>(address >> 24),
               static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
               static_cast<std::uint8_t>(address)};
    r.insert(r.end(), 128, fill);
    r.push_back(static_cast<std::uint8_t>(wire::Checksum(r) + checksum_delta));
    return Send(r);
  }
  // Synchronisation to the programming state.
  void Connect() {
    ASSERT_EQ(Send({0x00}), Bytes{0x00});
    ASSERT_EQ(Send({0x55}), Bytes{0xE6});
    ASSERT_EQ(Send(Bytes(wire::kSelectDeviceCommand.begin(), wire::kSelectDeviceCommand.end())),
              Bytes{0x06});
    ASSERT_EQ(
        Send(Bytes(wire::kSelectClockModeCommand.begin(), wire::kSelectClockModeCommand.end())),
        Bytes{0x06});
    ASSERT_EQ(Send(Bytes(wire::kSelectBitRateCommand.begin(), wire::kSelectBitRateCommand.end())),
              Bytes{0x06});
    ASSERT_EQ(Send({0x06}), Bytes{0x06});
    ASSERT_EQ(Send({0x40}), Bytes{0x06});
  }
  Device device;
  Time now{0};
};

TEST(Device, ScriptedSessionToEndRecord) {
  Host h;
  // Not synchronised yet: other bytes go unanswered.
  EXPECT_EQ(h.Send({0x55}), Bytes{});
  EXPECT_EQ(h.Send({0x00}), Bytes{0x00});
  EXPECT_EQ(h.Send({0x00}), Bytes{0x00});
  EXPECT_EQ(h.Send({0x55}), Bytes{0xE6});
  Bytes inquiry = h.Send({0x20});
  ASSERT_GE(inquiry.size(), 8u);
  EXPECT_LE(inquiry.size(), 32u);
  EXPECT_EQ(inquiry[0], wire::kInquiryResponse);
  EXPECT_EQ(inquiry[1], inquiry.size() - 3);  // size excludes code, size and checksum
  EXPECT_EQ(std::string(inquiry.begin() + 4, inquiry.begin() + 8), "0101");
  EXPECT_TRUE(wire::SumsToZero(inquiry));
  h.now = Time{0};
  h.device.PowerCycle(h.now);
  h.Connect();
  EXPECT_EQ(h.Send({0x43}), Bytes{0x06});
  EXPECT_EQ(h.Record(0, 0x11), Bytes{0x06});
  EXPECT_EQ(h.Record(0x7FF80, 0x22), Bytes{0x06});
  EXPECT_EQ(h.Send({0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}), Bytes{0x06});
  EXPECT_EQ(h.device.user_mat()[0], 0x11);
  EXPECT_EQ(h.device.user_mat()[127], 0x11);
  EXPECT_EQ(h.device.user_mat()[128], 0xFF);
  EXPECT_EQ(h.device.user_mat()[0x7FFFF], 0x22);
  EXPECT_EQ(h.Send({0x42}), Bytes{0x06});
  EXPECT_EQ(h.Record(0x1D80, 0x33), Bytes{0x06});
  EXPECT_EQ(h.device.user_boot_mat()[0x1D80], 0x33);
  EXPECT_EQ(h.device.data_records(), 3);
}

// A faster rate: acknowledged at the old rate, then the device hears only a host at the new
// one, and paces its replies at it.
TEST(Device, FasterRateTakesTheConfirmationOnlyAtTheNewRate) {
  DeviceTiming timing;
  timing.byte_time = 1000us;  // one byte at 9,600 bit/s, in round figures
  timing.reply_delay = Time{0};
  Faults faults;
  faults.erase_ms = 0;
  Device device(faults, timing);
  Time now{0};
  auto send = [&](const auto& bytes) {
    device.Receive(std::span<const std::uint8_t>(bytes.data(), bytes.size()), now);
    Bytes out;
    Time first = now;
    for (auto& b : device.output()) out.push_back(b.value), now = b.at;
    device.output().clear();
    return std::pair(out, now - first);
  };
  for (const Bytes& b : {Bytes{0x00}, Bytes{0x55}}) send(b);
  send(wire::kSelectDeviceCommand);
  send(wire::kSelectClockModeCommand);
  auto [ack, ack_time] = send(wire::SelectBitRateCommand(38400));
  EXPECT_EQ(ack, Bytes{0x06});
  EXPECT_EQ(ack_time, 1000us);  // still at 9,600 bit/s
  EXPECT_EQ(device.line_bit_rate(), 38400);

  // The host is still at 9,600 bit/s: its confirmation is garbled and goes unanswered.
  EXPECT_EQ(send(Bytes{0x06}).first, Bytes{});
  device.SetHostBitRate(38400);
  auto [confirmed, confirm_time] = send(Bytes{0x06});
  EXPECT_EQ(confirmed, Bytes{0x06});
  EXPECT_EQ(confirm_time, 250us);  // a quarter of the byte time
  EXPECT_EQ(send(Bytes{0x40}).first, Bytes{0x06});
  std::ostringstream transcript;
  device.WriteTranscript(transcript);
  EXPECT_NE(transcript.str().find("garbled (host at 9600 bit/s, line at 38400 bit/s)  rx 06"),
            std::string::npos)
      << transcript.str();
  EXPECT_NE(transcript.str().find("bit-rate confirmation at 38400 bit/s"), std::string::npos);

  // A power cycle brings the line back to 9,600 bit/s.
  device.PowerCycle(now);
  EXPECT_EQ(device.line_bit_rate(), 9600);
  EXPECT_EQ(send(Bytes{0x00}).first, Bytes{});  // the host is still at 38,400
  device.SetHostBitRate(9600);
  EXPECT_EQ(send(Bytes{0x00}).first, Bytes{0x00});
}

TEST(Device, RateFaults) {
  struct Case {
    const char* fault;
    int rate;
    Bytes selection_reply;
    Bytes confirmation_reply;
  } cases[] = {
      {"rate-refuse", 9600, {0x06}, {0x06}},
      {"rate-refuse", 19200, {0xBF, 0x24}, {}},
      {"rate-refuse", 38400, {0xBF, 0x24}, {}},
      {"confirm-none", 9600, {0x06}, {}},
      {"confirm-none", 38400, {0x06}, {}},
      // The fastest rate it takes: that one and the slower ones, none above.
      {"rate-max=125000", 125000, {0x06}, {0x06}},
      {"rate-max=125000", 62500, {0x06}, {0x06}},
      {"rate-max=125000", 250000, {0xBF, 0x24}, {}},
      {"rate-max=125000", 500000, {0xBF, 0x24}, {}},
      // Without a fault: every rate its clock makes, and no other.
      {"erase-ms=0", 500000, {0x06}, {0x06}},
      {"erase-ms=0", 250000, {0x06}, {0x06}},
      {"erase-ms=0", 115200, {0xBF, 0x24}, {}},
      {"erase-ms=0", 57600, {0xBF, 0x24}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " at " + std::to_string(c.rate));
    Faults f;
    ASSERT_TRUE(ParseFault(c.fault, f));
    Host h(f);
    h.Send({0x00});
    h.Send({0x55});
    h.Send(Bytes(wire::kSelectDeviceCommand.begin(), wire::kSelectDeviceCommand.end()));
    h.Send(Bytes(wire::kSelectClockModeCommand.begin(), wire::kSelectClockModeCommand.end()));
    const auto selection = wire::SelectBitRateCommand(c.rate);
    EXPECT_EQ(h.Send(Bytes(selection.begin(), selection.end())), c.selection_reply);
    h.device.SetHostBitRate(c.rate);
    EXPECT_EQ(h.Send({0x06}), c.confirmation_reply);
  }
}

TEST(Device, EraseClearsFlashAndTakesItsTime) {
  Faults f;
  f.erase_ms = 20000;
  Host h(f);
  h.Connect();
  EXPECT_GE(h.now, 20000ms);
  h.Send({0x43});
  h.Record(0, 0x00);
  h.device.PowerCycle(h.now);
  EXPECT_EQ(h.device.user_mat()[0], 0x00);  // kept over the power cycle
  h.Connect();
  EXPECT_EQ(h.device.user_mat()[0], 0xFF);  // erased again
}

TEST(Device, ChecksRejectBadFields) {
  struct Case {
    const char* what;
    Bytes command;
    Bytes reply;
  } cases[] = {
      {"device: wrong size", {0x10, 0x03, 0x30, 0x31, 0x30, 0x5C}, {0x90, 0x12}},
      {"device: wrong code", {0x10, 0x04, 0x30, 0x31, 0x30, 0x32, 0x29}, {0x90, 0x21}},
      {"device: wrong checksum", {0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2B}, {0x90, 0x11}},
      {"clock: wrong mode", {0x11, 0x01, 0x01, 0xED}, {0x91, 0x22}},
      {"clock: wrong checksum", {0x11, 0x01, 0x00, 0xEF}, {0x91, 0x11}},
      {"bit rate: a rate not offered (4,800)",
       {0x3F, 0x07, 0x00, 0x30, 0x06, 0x40, 0x01, 0x01, 0x01, 0x41},
       {0xBF, 0x24}},
      {"bit rate: another input clock",
       {0x3F, 0x07, 0x00, 0x60, 0x05, 0x00, 0x01, 0x01, 0x01, 0x52},
       {0xBF, 0x24}},
      {"bit rate: wrong checksum",
       {0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x12},
       {0xBF, 0x11}},
      {"erase before the selections", {0x40}, {0xC0, 0x51}},
      {"user MAT before the erase", {0x43}, {0xC3, 0x51}},
      {"unknown command", {0x77}, {0xF7, 0x80}},
  };
  for (const auto& c : cases) {
    Host h;
    h.Send({0x00});
    h.Send({0x55});
    EXPECT_EQ(h.Send(c.command), c.reply) << c.what;
  }
}

TEST(Device, RecordChecks) {
  struct Case {
    const char* what;
    std::uint8_t select;
    std::uint32_t address;
    int checksum_delta;
    Bytes reply;
  } cases[] = {
      {"good", 0x43, 0x80, 0, {0x06}},
      {"checksum", 0x43, 0x80, 1, {0xD0, 0x11}},
      {"unaligned", 0x43, 0x40, 0, {0xD0, 0x2A}},
      {"beyond the user MAT", 0x43, 0x80000, 0, {0xD0, 0x2A}},
      {"beyond the user boot MAT", 0x42, 0x2000, 0, {0xD0, 0x2A}},
      {"last user boot record", 0x42, 0x1F80, 0, {0x06}},
  };
  for (const auto& c : cases) {
    Host h;
    h.Connect();
    ASSERT_EQ(h.Send({c.select}), Bytes{0x06});
    EXPECT_EQ(h.Record(c.address, 0xAB, c.checksum_delta), c.reply) << c.what;
  }
  Host h;  // no area selected
  h.Connect();
  EXPECT_EQ(h.Record(0, 0xAB), (Bytes{0xD0, 0x51}));
}

TEST(Device, FaultsDoWhatTheySay) {
  struct Case {
    const char* fault;
    std::function<void(Host&)> check;
  } cases[] = {
      {"silent",
       [](Host& h) {
         EXPECT_EQ(h.Send({0x00, 0x00, 0x00}), Bytes{});
       }},
      {"sync-from=3",
       [](Host& h) {
         EXPECT_EQ(h.Send({0x00}), Bytes{});
         EXPECT_EQ(h.Send({0x00}), Bytes{});
         EXPECT_EQ(h.Send({0x00}), Bytes{0x00});
       }},
      {"sync-reply=FF", [](Host& h) { EXPECT_EQ(h.Send({0x00}), Bytes{0xFF}); }},
      {"e6-none",
       [](Host& h) {
         h.Send({0x00});
         EXPECT_EQ(h.Send({0x55}), Bytes{});
       }},
      {"e6-reply=15",
       [](Host& h) {
         h.Send({0x00});
         EXPECT_EQ(h.Send({0x55}), Bytes{0x15});
       }},
      {"device-code=0102",
       [](Host& h) {
         h.Send({0x00});
         h.Send({0x55});
         Bytes r = h.Send({0x20});
         EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 8), "0102");
       }},
      {"inquiry-short",
       [](Host& h) {
         h.Send({0x00});
         h.Send({0x55});
         EXPECT_EQ(h.Send({0x20}).size(), 6u);
       }},
      {"refuse=clock",
       [](Host& h) {
         h.Send({0x00});
         h.Send({0x55});
         EXPECT_EQ(h.Send({0x11, 0x01, 0x00, 0xEE}), (Bytes{0x91, 0x5F}));
       }},
      {"confirm-two",
       [](Host& h) {
         h.Send({0x00});
         h.Send({0x55});
         h.Send(Bytes(wire::kSelectBitRateCommand.begin(), wire::kSelectBitRateCommand.end()));
         EXPECT_EQ(h.Send({0x06}), (Bytes{0x06, 0x06}));
       }},
      {"refuse=user-boot-mat",
       [](Host& h) {
         h.Connect();
         EXPECT_EQ(h.Send({0x43}), Bytes{0x06});
         EXPECT_EQ(h.Send({0x42}), (Bytes{0xC2, 0x5F}));
       }},
      {"record-error=2:53",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_EQ(h.Record(0, 1), Bytes{0x06});
         EXPECT_EQ(h.Record(128, 1), (Bytes{0xD0, 0x53}));
       }},
      {"record-error-nocode=1",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_EQ(h.Record(0, 1), Bytes{0xD0});
       }},
      {"record-stray=1:15",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_EQ(h.Record(0, 1), Bytes{0x15});
       }},
      {"record-silent=2",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         h.Record(0, 1);
         EXPECT_EQ(h.Record(128, 1), Bytes{});
         EXPECT_EQ(h.Record(256, 1), Bytes{});
       }},
      {"hangup=1",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_FALSE(h.device.hung_up());
         EXPECT_EQ(h.Record(0, 1), Bytes{});
         EXPECT_TRUE(h.device.hung_up());
         h.device.PowerCycle(h.now);
         EXPECT_FALSE(h.device.hung_up());
       }},
      {"end-error=52",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_EQ(h.Send({0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}), (Bytes{0xD0, 0x52}));
       }},
      {"end-stray=15",
       [](Host& h) {
         h.Connect();
         h.Send({0x43});
         EXPECT_EQ(h.Send({0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}), Bytes{0x15});
       }},
      {"erase-never",
       [](Host& h) {
         h.Send({0x00});
         h.Send({0x55});
         h.Send(Bytes(wire::kSelectDeviceCommand.begin(), wire::kSelectDeviceCommand.end()));
         h.Send(Bytes(wire::kSelectClockModeCommand.begin(), wire::kSelectClockModeCommand.end()));
         h.Send(Bytes(wire::kSelectBitRateCommand.begin(), wire::kSelectBitRateCommand.end()));
         h.Send({0x06});
         EXPECT_EQ(h.Send({0x40}), Bytes{});
         EXPECT_EQ(h.Send({0x43}), Bytes{});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Faults f;
    ASSERT_TRUE(ParseFault(c.fault, f));
    Host h(f);
    c.check(h);
  }
}

TEST(Faults, ParsesEveryExampleAndRejectsNonsense) {
  for (const auto& example : FaultExamples()) {
    Faults f;
    EXPECT_TRUE(ParseFault(example, f)) << example;
  }
  for (const char* bad : {"", "nope", "silent=1", "sync-from=0", "sync-reply=100", "record-error=2",
                          "record-error=0:11", "refuse=everything", "device-code=01", "hangup=x",
                          "erase-ms=-1", "rate-max=115200", "rate-max=0", "rate-max"}) {
    Faults f;
    EXPECT_FALSE(ParseFault(bad, f)) << bad;
  }
}

TEST(SimPort, ReadTimingOnTheFakeClock) {
  Device device;
  FakeClock clock;
  SimPort port(device, clock);
  ReadTimeouts t;
  port.Configure(9600, t);
  std::uint8_t buf[32];
  EXPECT_EQ(port.Read(std::span(buf, 1)), 0u);
  EXPECT_EQ(clock.now, 1010ms);
  port.Write(Bytes{0x00});
  EXPECT_EQ(port.Read(std::span(buf, 1)), 1u);  // answered after the reply delay
  EXPECT_LT(clock.now, 1011ms);
  port.Write(Bytes{0x55});
  Time before = clock.now;
  EXPECT_EQ(port.Read(buf), 1u);  // 32-byte read of a 1-byte reply: 500 ms after it
  double ms = std::chrono::duration<double, std::milli>(clock.now - before).count();
  EXPECT_NEAR(ms, 500.2, 0.1);
}

// A byte is on the far side one byte-time after it began, never earlier: a burst sent at once
// arrives byte after byte, the first one byte-time after it was sent; a byte sent on a free
// line takes one byte-time; a byte sent while the line is busy waits for it.
TEST(PacedLine, NoByteArrivesEarlierThanOneByteTimeAfterItWasSent) {
  const Time bt = kByteTime9600;
  PacedLine line;
  const Time t0 = 5ms;
  // A programming record, sent in one go on a free line: 134 byte-times, the first after one.
  for (std::size_t i = 0; i < wire::kRecordSize; ++i)
    EXPECT_EQ(line.Arrival(t0, bt), t0 + bt * static_cast<long>(i + 1)) << i;
  // Sent long after the line fell free: one byte-time after it was sent.
  const Time t1 = t0 + 1s;
  EXPECT_EQ(line.Arrival(t1, bt), t1 + bt);
  // Sent while that byte is still on its way: after it.
  EXPECT_EQ(line.Arrival(t1 + bt / 2, bt), t1 + 2 * bt);
  line.Reset();
  EXPECT_EQ(line.Arrival(1ms, bt), 1ms + bt);
  EXPECT_EQ(PacedLine().Arrival(t0, Time{0}), t0);  // unpaced
}

TEST(PacedLine, ByteTimesAreNeverShorterThanTenBitsAtTheRate) {
  for (int rate : wire::kBitRates) {
    SCOPED_TRACE(rate);
    const Time bt = ByteTimeAt(kByteTime9600, rate);
    EXPECT_GE(bt.count() * rate, 10'000'000'000LL);          // 10 bits: 10 s / rate, or more
    EXPECT_LT((bt - 2ns).count() * rate, 10'000'000'000LL);  // and no more than rounding adds
  }
  EXPECT_EQ(ByteTimeAt(Time{0}, 38400), Time{0});
}

// A whole MAC session paced as qm5786sim paces it, on a fake clock: the host sends each command
// as the reply before it has arrived (so it is never late itself), the device answers by its
// timing. The session cannot end before its wire report's bound (every byte both ways at its
// rate, plus the device's declared time), and ends within a few nanoseconds of it.
TEST(PacedLine, APacedSessionTakesNoLessThanItsWireBound) {
  for (int rate : wire::kBitRates) {
    SCOPED_TRACE(rate);
    Faults faults;
    faults.erase_ms = 1000;
    DeviceTiming timing;
    timing.byte_time = kByteTime9600;
    Device device(faults, timing);
    PacedLine from_host;
    int host_rate = wire::kBitRate;
    Time now{0};
    auto exchange = [&](const Bytes& command) {
      device.SetHostBitRate(host_rate);
      for (std::uint8_t b : command)
        device.Receive(b, from_host.Arrival(now, ByteTimeAt(timing.byte_time, host_rate)));
      ASSERT_FALSE(device.output().empty());
      now = device.output().back().at;  // the reply's last byte is in
      device.output().clear();
    };
    exchange({wire::kSync});
    exchange({wire::kBootStart});
    exchange({wire::kInquireDevice});
    exchange(Bytes(wire::kSelectDeviceCommand.begin(), wire::kSelectDeviceCommand.end()));
    exchange(Bytes(wire::kSelectClockModeCommand.begin(), wire::kSelectClockModeCommand.end()));
    const auto select_rate = wire::SelectBitRateCommand(rate);
    exchange(Bytes(select_rate.begin(), select_rate.end()));
    host_rate = rate;
    exchange({wire::kAck});
    exchange({wire::kEnterProgramState});
    exchange({wire::kSelectUserBootMat});
    for (std::uint32_t address = 0; address < wire::kUserBootImageSize;
         address += wire::kRecordDataSize) {
      Bytes record = {wire::kProgram128, static_cast<std::uint8_t>(address >> 24),
                      static_cast<std::uint8_t>(address >> 16),
                      static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
      record.insert(record.end(), wire::kRecordDataSize, 0x5A);
      record.push_back(wire::Checksum(record));
      exchange(record);
    }
    exchange({wire::kProgram128, 0xFF, 0xFF, 0xFF, 0xFF, wire::kEndRecordChecksum});
    const auto& counts = device.wire_counts();
    ASSERT_EQ(counts.records, 60u);
    const double bound = WireSeconds(counts) + DeviceSeconds(counts, timing);
    const double took = std::chrono::duration<double>(now).count();
    EXPECT_GE(took, bound);
    EXPECT_LT(took - bound, 20e-6);  // rounding to whole nanoseconds, a few thousand bytes
  }
}

}  // namespace
}  // namespace qm::sim
