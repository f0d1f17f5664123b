// The host side of the boot-mode protocol against the virtual device, in process, on a fake
// clock: exact wire bytes, outcomes, timing, cancel, flash. The routines leave
// the port to its owner: none of them closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "boot/bit_rate_choice.h"
#include "boot/boot_protocol.h"
#include "boot/connect_boot.h"
#include "boot/user_boot_image.h"
#include "boot/write_mat.h"
#include "image/program_image.h"
#include "sim/sim_port.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::Faults;

Faults WithFault(std::initializer_list<const char*> options) {
  Faults f;
  f.erase_ms = 0;
  for (const char* o : options) EXPECT_TRUE(sim::ParseFault(o, f)) << o;
  return f;
}

// A port that tells a test after each read returned: the test can request the cancel there,
// as an operator's Cancel that comes while the host waits on the line.
class WatchedPort : public sim::SimPort {
 public:
  using SimPort::SimPort;
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t got = SimPort::Read(buffer);
    if (after_read) after_read(got);
    return got;
  }
  std::function<void(std::size_t got)> after_read;
};

// A device, a port on it and a cancel token.
struct Rig {
  explicit Rig(Faults f = WithFault({})) : device(std::move(f)), port(device, clock) {
    port.Configure(9600, ReadTimeouts{});
  }
  Outcome Connect(int bit_rate = wire::kBitRate, Waiting waiting = Waiting::Full) {
    return ConnectBoot(port, cancel, bit_rate, waiting);
  }
  // Reads since the last write of 0x40 (the erase wait's reads).
  long EraseWaitReads() const {
    return static_cast<long>(port.read_returned_at.size()) - reads_at_erase;
  }

  sim::Device device;
  sim::FakeClock clock;
  WatchedPort port;
  CancelToken cancel;
  long reads_at_erase = 0;
  // Called after each acknowledged record with its index: a test can request the cancel here.
  std::function<void(int record)> on_acknowledged;
};

const Bytes kConnectWire[] = {{0x00},
                              {0x55},
                              {0x20},
                              {0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A},
                              {0x11, 0x01, 0x00, 0xEE},
                              {0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11},
                              {0x06},
                              {0x40}};

// The bit-rate selection for `rate`, as it goes on the wire.
Bytes Selection(int rate) {
  const auto command = wire::SelectBitRateCommand(rate);
  return Bytes(command.begin(), command.end());
}

TEST(ConnectBoot, AnsweringDeviceNeedsOneSyncByte) {
  Rig r;
  EXPECT_EQ(r.Connect(), Outcome::Done);
  EXPECT_EQ(r.port.writes, std::vector<Bytes>(std::begin(kConnectWire), std::end(kConnectWire)));
  EXPECT_TRUE(r.port.IsOpen());
}

// The selection at each rate, and what the host does around it: at 9,600 bit/s nothing more;
// at a faster rate, the switch after the first 0x06 and 25 ms of rest before the confirmation
// (5 ms with fast waiting, whose read of the 0x06 already ends a few byte-times after it).
TEST(SelectBitRate, AtEachRate) {
  struct Case {
    int rate;
    Bytes selection;
  } cases[] = {
      {9600, {0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11}},
      {19200, {0x3F, 0x07, 0x00, 0xC0, 0x06, 0x40, 0x01, 0x01, 0x01, 0xB1}},
      {38400, {0x3F, 0x07, 0x01, 0x80, 0x06, 0x40, 0x01, 0x01, 0x01, 0xF0}},
      {62500, {0x3F, 0x07, 0x02, 0x71, 0x06, 0x40, 0x01, 0x01, 0x01, 0xFE}},
      {125000, {0x3F, 0x07, 0x04, 0xE2, 0x06, 0x40, 0x01, 0x01, 0x01, 0x8B}},
      {250000, {0x3F, 0x07, 0x09, 0xC4, 0x06, 0x40, 0x01, 0x01, 0x01, 0xA4}},
      {500000, {0x3F, 0x07, 0x13, 0x88, 0x06, 0x40, 0x01, 0x01, 0x01, 0xD6}},
  };
  for (const auto& c : cases)
    for (const Waiting waiting : {Waiting::Full, Waiting::Fast}) {
      SCOPED_TRACE(std::to_string(c.rate) + (waiting == Waiting::Fast ? " fast" : " full"));
      Rig r;
      EXPECT_EQ(r.Connect(c.rate, waiting), Outcome::Done);
      std::vector<Bytes> wire(std::begin(kConnectWire), std::end(kConnectWire));
      wire[5] = c.selection;
      EXPECT_EQ(r.port.writes, wire);
      EXPECT_EQ(r.device.line_bit_rate(), c.rate);
      // Reads: sync, 0x55, inquiry, device, clock, selection (5), confirmation (6).
      ASSERT_EQ(r.port.written_at.size(), wire.size());
      ASSERT_GE(r.port.read_returned_at.size(), 7u);
      const auto rest = r.port.written_at[6] - r.port.read_returned_at[5];
      // The rig's own set-up at 9,600; fast waiting sets its short quiet interval at 9,600 first.
      std::vector<int> rates{9600};
      if (waiting == Waiting::Fast) rates.push_back(9600);
      const int raised = static_cast<int>(rates.size()) - 1;
      if (c.rate == wire::kBitRate) {
        EXPECT_EQ(r.port.configured_bit_rates, rates);
        EXPECT_EQ(rest, 0ms);
      } else {
        rates.push_back(c.rate);
        EXPECT_EQ(r.port.configured_bit_rates, rates);
        EXPECT_EQ(rest, waiting == Waiting::Fast ? 5ms : 25ms);
        // InitComPort raises DTR and RTS after the switch
        EXPECT_EQ(r.port.dtr_rts_raised, raised + 1);
      }
    }
}

// The rates a job may select are those the 16.00 MHz clock makes within 0.2 % that an adapter is
// set to and the selection carries; the others, exact or not, are refused.
TEST(BitRates, TheClockRuleMakesTheList) {
  EXPECT_EQ(std::vector<int>(wire::kBitRates.begin(), wire::kBitRates.end()),
            (std::vector<int>{9600, 19200, 38400, 62500, 125000, 250000, 500000}));
  EXPECT_EQ(wire::BitRateList(), "9600, 19200, 38400, 62500, 125000, 250000, 500000");
  struct Case {
    int rate;
    bool made;        // 16.00 MHz / 32 (N + 1) within 0.2 %
    bool selectable;  // in the list
  } cases[] = {
      {9600, true, true},       // N = 51: 9,615 bit/s, 0.16 % off
      {38400, true, true},      // N = 12: 38,462 bit/s, 0.16 % off
      {500000, true, true},     // N = 0, exact
      {57600, false, false},    // 55,556 or 62,500: 3.5 % off at best
      {115200, false, false},   // 8.5 % off at best
      {76800, false, false},    //
      {100000, true, false},    // N = 4, exact, but no adapter's rate of either series
      {31250, true, false},     // N = 15: not whole hundreds, the selection cannot carry it
      {1000000, false, false},  // faster than the clock makes
      {0, false, false},       {-9600, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(wire::ClockMakes(c.rate), c.made);
    EXPECT_EQ(wire::IsSelectableBitRate(c.rate), c.selectable);
  }
  EXPECT_FALSE(wire::IsSelectableBitRate(wire::kAutoBitRate));
}

// A rate as the command line, the window's settings file and the station file give it: the
// list's numbers as written, or auto; anything else is refused, and the refusal names them all.
TEST(BitRates, OneReadingOfTheOperatorsValue) {
  struct Case {
    const char* text;
    std::optional<int> rate;
  } cases[] = {
      {"9600", 9600},
      {"38400", 38400},
      {"62500", 62500},
      {"500000", 500000},
      {"auto", wire::kAutoBitRate},
      {"115200", std::nullopt},
      {"57600", std::nullopt},
      {"09600", std::nullopt},
      {"+9600", std::nullopt},
      {"9600 ", std::nullopt},
      {"Auto", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wire::ParseBitRate(c.text), c.rate);
    if (c.rate) {
      EXPECT_EQ(wire::BitRateText(*c.rate), c.text);
    }
    EXPECT_EQ(wire::IsJobBitRate(c.rate.value_or(115200)), c.rate.has_value());
  }
  EXPECT_EQ(wire::BitRateChoices(), "9600, 19200, 38400, 62500, 125000, 250000, 500000, auto");
}

// --bitrate auto against a device that takes at most 125,000 bit/s: 500,000 and 250,000 are
// refused with an error reply, 125,000 follows in the same session and is confirmed there.
TEST(SelectFastestBitRate, FallsBackAfterEachErrorReply) {
  Rig r(WithFault({"rate-max=125000"}));
  int heard = 0;
  ConnectWatch watch;
  watch.selected = [&heard](int rate) { heard = rate; };
  EXPECT_EQ(ConnectBoot(r.port, r.cancel, wire::kAutoBitRate, Waiting::Full, watch), Outcome::Done);
  EXPECT_EQ(heard, 125000);
  EXPECT_EQ(r.device.line_bit_rate(), 125000);
  std::vector<Bytes> wire(std::begin(kConnectWire), std::begin(kConnectWire) + 5);
  for (int rate : {500000, 250000, 125000}) wire.push_back(Selection(rate));
  wire.push_back({0x06});
  wire.push_back({0x40});
  EXPECT_EQ(r.port.writes, wire);
  std::ostringstream transcript;
  r.device.WriteTranscript(transcript);
  EXPECT_NE(transcript.str().find("bit-rate selection (250000 bit/s) (error)  rx 3F 07 09 C4 06 40 "
                                  "01 01 01 A4  tx BF 24"),
            std::string::npos)
      << transcript.str();
  EXPECT_NE(transcript.str().find("bit-rate confirmation at 125000 bit/s"), std::string::npos);
}

// What ends an automatic selection: a device that takes 9,600 bit/s only, one that refuses
// every selection, one that does not answer the confirmation, and a cancel.
TEST(SelectFastestBitRate, EndsAtTheSlowestOrAtAFailure) {
  struct Case {
    const char* fault;
    Outcome outcome;
    int rate;                // the line's rate after it
    std::size_t selections;  // 0x3F commands on the wire
  } cases[] = {
      {"rate-refuse", Outcome::Done, 9600, 7},
      {"refuse=bitrate", Outcome::BitRateNotSelected, 9600, 7},
      {"confirm-none", Outcome::BitRateNotSelected, 500000, 1},
      {"rate-max=500000", Outcome::Done, 500000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Rig r(WithFault({c.fault}));
    EXPECT_EQ(r.Connect(wire::kAutoBitRate), c.outcome);
    EXPECT_EQ(r.device.line_bit_rate(), c.rate);
    EXPECT_EQ(std::count_if(r.port.writes.begin(), r.port.writes.end(),
                            [](const Bytes& w) { return w[0] == wire::kSelectBitRate; }),
              static_cast<long>(c.selections));
    const bool erased = std::any_of(r.port.writes.begin(), r.port.writes.end(), [](const Bytes& w) {
      return w == Bytes{wire::kEnterProgramState};
    });
    EXPECT_EQ(erased, c.outcome == Outcome::Done);
  }
  // A cancel after the first refusal: nothing more goes out.
  Rig r(WithFault({"rate-max=250000"}));
  r.port.after_read = [&r](std::size_t) {
    if (r.port.writes.back()[0] == wire::kSelectBitRate) r.cancel.Request();
  };
  EXPECT_EQ(r.Connect(wire::kAutoBitRate), Outcome::Cancelled);
  EXPECT_EQ(r.port.writes.back(), Selection(500000));
}

// A port (adapter) that takes no rate above 125,000 bit/s. With auto the faster rates are passed
// over before the device is asked: it is set to each and back while the line is quiet. With the
// rate given, the device's acknowledgement is followed by the port's own refusal, before any
// erase.
TEST(SelectFastestBitRate, PassesOverTheRatesThePortDoesNotTake) {
  Rig r;
  r.port.fastest_rate = 125000;
  EXPECT_EQ(r.Connect(wire::kAutoBitRate), Outcome::Done);
  EXPECT_EQ(r.device.line_bit_rate(), 125000);
  EXPECT_EQ(r.port.writes[5], Selection(125000));
  // Each rate set and back, then 125,000 again after the device's acknowledgement.
  EXPECT_EQ(r.port.configured_bit_rates,
            (std::vector<int>{9600, 500000, 9600, 250000, 9600, 125000, 9600, 125000}));

  Rig given;
  given.port.fastest_rate = 125000;
  EXPECT_EQ(given.Connect(500000), Outcome::PortRateRefused);
  EXPECT_EQ(given.port.RateFailure().kind, PortErrorKind::RateRefused);
  EXPECT_EQ(given.port.RateFailure().asked_rate, 500000);
  EXPECT_EQ(given.port.writes.size(), 6u);  // the selection last: no confirmation, no erase
}

// A port that does not really change its rate: the device never hears the confirmation.
class StuckRatePort : public sim::SimPort {
 public:
  using SimPort::SimPort;
  void Configure(int, const ReadTimeouts& timeouts) override { SimPort::Configure(9600, timeouts); }
};

TEST(SelectBitRate, ConfirmationAtTheOldRateFails) {
  sim::Device device(WithFault({}));
  sim::FakeClock clock;
  StuckRatePort port(device, clock);
  port.Configure(9600, ReadTimeouts{});
  EXPECT_EQ(ConnectBoot(port, {}, 38400), Outcome::BitRateNotSelected);
  EXPECT_EQ(port.writes.size(), 7u);  // nothing after the confirmation: no erase
}

TEST(ConnectBoot, AnswerAtTheThirdSyncByte) {
  Rig r(WithFault({"sync-from=3"}));
  EXPECT_EQ(r.Connect(), Outcome::Done);
  EXPECT_EQ(r.port.writes[0], Bytes{0x00});
  EXPECT_EQ(r.port.writes[1], Bytes{0x00});
  EXPECT_EQ(r.port.writes[2], Bytes{0x00});
  EXPECT_EQ(r.port.writes[3], Bytes{0x55});
}

TEST(ConnectBoot, SilentDeviceGetsThirtyOneBytesOverThirtyOneSeconds) {
  Rig r(WithFault({"silent"}));
  EXPECT_EQ(r.Connect(), Outcome::NoAnswer);
  EXPECT_EQ(r.port.writes, std::vector<Bytes>(31, Bytes{0x00}));
  EXPECT_EQ(r.clock.now, 31 * 1010ms);
  EXPECT_TRUE(r.port.IsOpen());  // closing is the owner's
  EXPECT_EQ(r.port.closes, 0);
}

TEST(ConnectBoot, CancelDuringSynchronisationSendsNothingMore) {
  Rig r(WithFault({"silent"}));
  r.port.after_read = [&](std::size_t) { r.cancel.Request(); };
  EXPECT_EQ(r.Connect(), Outcome::CancelledBeforeAnswer);  // the device never answered
  EXPECT_EQ(r.port.writes.size(), 1u);  // looked at right after the unanswered read
}

// Requests the cancel once the host has made a given number of writes.
class CancelAfterWrites : public sim::SimPort {
 public:
  CancelAfterWrites(sim::Device& device, sim::FakeClock& clock, CancelToken& cancel,
                    std::size_t after)
      : SimPort(device, clock), cancel_(cancel), after_(after) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    SimPort::Write(bytes);
    if (writes.size() == after_) cancel_.Request();
  }

 private:
  CancelToken& cancel_;
  std::size_t after_;
};

TEST(ConnectBoot, CancelAtAnyStepOfTheSetUpSendsNothingMore) {
  // After the sync byte, 0x55, the inquiry, device, clock and bit-rate selections (with its
  // confirmation), and 0x40 (looked at before the erase wait's first read). Up to the inquiry
  // the device has given only the synchronisation replies: a cancel there is one before its
  // answer.
  for (std::size_t after : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(after);
    sim::Device device(WithFault({}));
    sim::FakeClock clock;
    CancelToken cancel;
    CancelAfterWrites port(device, clock, cancel, after);
    port.Configure(9600, ReadTimeouts{});
    EXPECT_EQ(ConnectBoot(port, cancel),
              after <= 2 ? Outcome::CancelledBeforeAnswer : Outcome::Cancelled);
    // The bit-rate step sends its confirmation before the next look.
    EXPECT_EQ(port.writes.size(), after == 6 ? 7u : after);
  }
}

TEST(ConnectBoot, CancelDuringTheEraseWait) {
  Rig r(WithFault({"erase-ms=20000"}));
  r.port.after_read = [&](std::size_t) {
    if (r.port.writes.back() != Bytes{0x40}) {
      r.reads_at_erase = static_cast<long>(r.port.read_returned_at.size());
      return;
    }
    if (r.EraseWaitReads() == 3) r.cancel.Request();  // after the third read of the erase wait
  };
  EXPECT_EQ(r.Connect(), Outcome::Cancelled);
  EXPECT_EQ(r.port.writes.back(), Bytes{0x40});
  EXPECT_EQ(r.EraseWaitReads(), 3);  // looked at before each read: none after the request
  EXPECT_LT(r.clock.now, 8s);  // set-up about 2.5 s, three reads of 1.32 s; the erase takes 20 s
}

TEST(ConnectBoot, Failures) {
  struct Case {
    const char* fault;
    Outcome outcome;
    std::size_t writes;  // commands on the wire
    int bit_rate = wire::kBitRate;
  } cases[] = {
      {"sync-reply=FF", Outcome::WrongSyncReply, 1},
      {"e6-none", Outcome::NotReady, 2},
      {"e6-reply=15", Outcome::NotReady, 2},
      {"device-code=0102", Outcome::UnsupportedDevice, 3},
      {"inquiry-short", Outcome::UnsupportedDevice, 3},
      {"refuse=device", Outcome::DeviceNotSelected, 4},
      {"refuse=clock", Outcome::ClockModeNotSelected, 5},
      {"refuse=bitrate", Outcome::BitRateNotSelected, 6},
      {"confirm-two", Outcome::BitRateNotSelected, 7},
      {"confirm-none", Outcome::BitRateNotSelected, 7, 38400},
      {"rate-refuse", Outcome::BitRateNotSelected, 6, 38400},
      {"refuse=erase", Outcome::ProgramStateRefused, 8},
      {"erase-never", Outcome::ProgramStateRefused, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Rig r(WithFault({c.fault}));
    EXPECT_EQ(r.Connect(c.bit_rate), c.outcome);
    EXPECT_EQ(r.port.writes.size(), c.writes);
    EXPECT_EQ(r.port.closes, 0);
  }
}

TEST(ConnectBoot, EraseWaitIsThirtyReads) {
  Rig never(WithFault({"erase-never"}));
  EXPECT_EQ(never.Connect(), Outcome::ProgramStateRefused);
  // 30 silent 32-byte reads of 1,320 ms after the last set-up reply.
  auto reads = never.port.read_returned_at;
  ASSERT_GE(reads.size(), 30u);
  EXPECT_EQ(reads.back() - reads[reads.size() - 31], 30 * 1320ms);

  Rig slow(WithFault({"erase-ms=20000"}));
  EXPECT_EQ(slow.Connect(), Outcome::Done);
}

// Connects, then programs the user MAT with the image.
struct WriteRun {
  Result result;
  std::vector<Bytes> records;              // the 134-byte records on the wire, end record excluded
  std::vector<std::int64_t> acknowledged;  // bytes sent, after each acknowledged record
};

WriteRun Write(Rig& r, const ProgramImage& image) {
  EXPECT_EQ(r.Connect(), Outcome::Done);
  std::size_t first = r.port.writes.size();
  WriteRun run;
  run.result = WriteUserMat(r.port, image, r.cancel, [&](std::int64_t sent) {
    run.acknowledged.push_back(sent);
    if (r.on_acknowledged) r.on_acknowledged(static_cast<int>(run.acknowledged.size()) - 1);
  });
  for (std::size_t i = first + 1; i + 1 < r.port.writes.size(); i += 2) {
    const Bytes& head = r.port.writes[i];
    const Bytes& tail = r.port.writes[i + 1];
    if (head.size() != 5) break;
    Bytes rec = head;
    rec.insert(rec.end(), tail.begin(), tail.end());
    if (rec == Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}) break;
    run.records.push_back(rec);
  }
  return run;
}

ProgramImage MakeImage(std::int32_t length) {
  ProgramImage image(static_cast<std::size_t>(length));
  for (std::int32_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 7);
  return image;
}

TEST(WriteUserMat, LengthsAndTheirRecords) {
  for (std::int32_t length : {0, 1, 129, 1000, kImageSize}) {
    SCOPED_TRACE(length);
    const ProgramImage image = MakeImage(length);
    Rig r;
    auto run = Write(r, image);
    ASSERT_EQ(run.result, Outcome::Done);
    const std::size_t want = static_cast<std::size_t>((length + 127) / 128);
    ASSERT_EQ(run.records.size(), want);
    ASSERT_EQ(run.acknowledged.size(), want);
    for (std::size_t k = 0; k < want; ++k) {
      const Bytes& rec = run.records[k];
      ASSERT_EQ(rec.size(), 134u);
      const std::uint32_t address = static_cast<std::uint32_t>(k * 128);
      EXPECT_EQ(rec[1] << 24 | rec[2] << 16 | rec[3] << 8 | rec[4], static_cast<int>(address));
      EXPECT_TRUE(wire::SumsToZero(rec));
      EXPECT_EQ(run.acknowledged[k], static_cast<std::int64_t>(address + 128));
    }
    // The last command: end record as two writes; the port stays open for its owner.
    const auto& w = r.port.writes;
    EXPECT_EQ(w[w.size() - 2], (Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(w.back(), Bytes{0xB4});
    EXPECT_TRUE(r.port.IsOpen());
    // The device holds the image, 0xFF beyond it.
    const auto& flash = r.device.user_mat();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_TRUE(std::all_of(flash.begin() + length, flash.end(), [](auto b) { return b == 0xFF; }));
    if (length == kImageSize) {
      EXPECT_EQ(run.records.back()[1] << 24 | run.records.back()[2] << 16 |
                    run.records.back()[3] << 8 | run.records.back()[4],
                0x80000 - 128);
    }
  }
}

TEST(WriteUserMat, RecordOfAllFFHasChecksum30) {
  Rig r;
  auto run = Write(r, ProgramImage{0xFF});
  ASSERT_EQ(run.records.size(), 1u);
  Bytes want(5 + 128 + 1, 0xFF);  // header, data, checksum
  std::fill_n(want.begin(), 5, 0x00);
  want[0] = 0x50;
  want.back() = 0x30;
  EXPECT_EQ(run.records[0], want);
}

TEST(WriteUserMat, DeviceFailures) {
  struct Case {
    const char* fault;
    Result result;
    bool end_record_sent;
  } cases[] = {
      {"record-error=2:11", {Outcome::RecordRefused, 0x11}, false},
      {"record-error-nocode=2", {Outcome::RecordRefused, 0xD0}, false},
      {"record-stray=2:15", {Outcome::AbnormalReply, 0x15}, false},
      {"record-silent=2", Outcome::NoAnswer, false},
      {"hangup=2", Outcome::PortGone, false},  // the line vanished: not the device's fault
      {"end-error=52", {Outcome::EndRecordError, 0x52}, true},
      {"end-stray=15", {Outcome::AbnormalReply, 0x15}, true},
      {"refuse=user-mat", Outcome::UserMatNotSelected, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Rig r(WithFault({c.fault}));
    auto run = Write(r, MakeImage(1000));
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(r.port.writes.back() == Bytes{0xB4}, c.end_record_sent);
    EXPECT_EQ(r.port.closes, 0);
    if (std::string(c.fault).rfind("record", 0) == 0) {
      EXPECT_EQ(run.records.size(), 2u);  // the failing record is the last one sent
    }
  }
}

TEST(WriteUserMat, CancelStopsBeforeTheNextRecord) {
  Rig r;
  r.on_acknowledged = [&](int record) {
    if (record == 2) r.cancel.Request();  // as the third record is acknowledged
  };
  auto run = Write(r, MakeImage(1000));
  EXPECT_EQ(run.result, Outcome::Cancelled);
  EXPECT_EQ(run.records.size(), 3u);
  EXPECT_EQ(r.port.writes.back().size(), 129u);  // the third record's data: nothing after it
  EXPECT_EQ(r.device.data_records(), 3);
}

TEST(WriteUserMat, CancelAfterTheLastRecordSendsNoEndRecord) {
  Rig r;
  r.on_acknowledged = [&](int record) {
    if (record == 7) r.cancel.Request();  // as the eighth and last record of 1,000 bytes is
  };                                      // acknowledged
  auto run = Write(r, MakeImage(1000));
  EXPECT_EQ(run.result, Outcome::Cancelled);
  EXPECT_EQ(run.records.size(), 8u);
  EXPECT_EQ(r.port.writes.back().size(), 129u);
}

TEST(WriteUserBootMat, MacInFirstRecordAndSixtyRecords) {
  Rig r;
  ASSERT_EQ(r.Connect(), Outcome::Done);
  std::size_t first = r.port.writes.size();
  ASSERT_EQ(WriteUserBootMat(r.port, {0x12, 0x34, 0x56}, r.cancel, {}), Outcome::Done);
  const auto& w = r.port.writes;
  EXPECT_EQ(w[first], Bytes{0x42});
  EXPECT_EQ(w.size() - first, 1u + 60 * 2 + 2);
  const Bytes& data = w[first + 2];
  EXPECT_EQ(Bytes(data.begin() + 4, data.begin() + 10),
            (Bytes{0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
  Bytes first_record = w[first + 1];
  first_record.insert(first_record.end(), data.begin(), data.end());
  EXPECT_TRUE(wire::SumsToZero(first_record));
  const Bytes& last_head = w[first + 1 + 59 * 2];
  EXPECT_EQ(last_head, (Bytes{0x50, 0x00, 0x00, 0x1D, 0x80}));  // 59 x 128
  const Bytes& last = w[first + 2 + 59 * 2];
  EXPECT_TRUE(std::all_of(last.begin() + 96, last.end() - 1, [](auto b) { return b == 0xFF; }));
  // The device's user boot MAT holds the image with the MAC.
  const auto& flash = r.device.user_boot_mat();
  const UserBootImage image = UserBootImageWithMac({{0x12, 0x34, 0x56}});
  EXPECT_EQ(0, std::memcmp(flash.data(), image.data(), image.size()));
  EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 10),
            (Bytes{0x00, 0x00, 0x00, 0x20, 0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
  EXPECT_NE(image.back(), 0xFF);
}

TEST(UserBootImageWithMac, EachJobGetsItsOwnCopy) {
  const UserBootImage first = UserBootImageWithMac({{0x0A, 0x0B, 0x0C}});
  const UserBootImage second = UserBootImageWithMac({{0x12, 0x34, 0x56}});
  EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 10),
            (Bytes{0xAA, 0x5C, 0x2E, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(Bytes(second.begin() + 4, second.begin() + 10),
            (Bytes{0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
  // Outside the slot both are the embedded image.
  EXPECT_TRUE(std::equal(first.begin() + 10, first.end(), second.begin() + 10));
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x20}));
}

TEST(WriteUserBootMat, FailingSelectionSendsNoRecord) {
  Rig r(WithFault({"refuse=user-boot-mat"}));
  ASSERT_EQ(r.Connect(), Outcome::Done);
  std::size_t first = r.port.writes.size();
  EXPECT_EQ(WriteUserBootMat(r.port, {0x12, 0x34, 0x56}, r.cancel, {}),
            Outcome::UserBootMatNotSelected);
  EXPECT_EQ(r.port.writes.size() - first, 1u);  // the selection only
}

}  // namespace
}  // namespace qm
