// The boot-mode wire protocol: every command byte, reply byte and fixed size, named once.
//
// Values are single bytes or big-endian fields. A command longer than one byte ends with a
// checksum byte that makes the 8-bit sum of the whole command 0.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>

namespace qm::wire {

// Synchronisation
inline constexpr std::uint8_t kSync = 0x00;       // bit-rate synchronisation byte; echoed
inline constexpr std::uint8_t kBootStart = 0x55;  // boot-mode start request
inline constexpr std::uint8_t kBootReady = 0xE6;  // answer to kBootStart

// Replies
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kErrorBase = 0x80;     // error reply: kErrorBase + command, code
inline constexpr std::uint8_t kProgramError = 0xD0;  // kErrorBase + kProgram128

// Commands
inline constexpr std::uint8_t kInquireDevice = 0x20;      // supported device inquiry
inline constexpr std::uint8_t kSelectDevice = 0x10;       // device selection
inline constexpr std::uint8_t kSelectClockMode = 0x11;    // clock mode selection
inline constexpr std::uint8_t kSelectBitRate = 0x3F;      // new bit-rate selection
inline constexpr std::uint8_t kEnterProgramState = 0x40;  // programming/erasure state
inline constexpr std::uint8_t kSelectUserBootMat = 0x42;  // user boot MAT programming selection
inline constexpr std::uint8_t kSelectUserMat = 0x43;      // user MAT programming selection
inline constexpr std::uint8_t kProgram128 = 0x50;         // 128-byte programming

inline constexpr std::string_view kDeviceCode = "0101";

// Device selection: size 4, device code "0101", checksum.
inline constexpr std::array<std::uint8_t, 7> kSelectDeviceCommand = {0x10, 0x04, 0x30, 0x31,
                                                                     0x30, 0x31, 0x2A};
// Clock mode selection: size 1, mode 0, checksum.
inline constexpr std::array<std::uint8_t, 4> kSelectClockModeCommand = {0x11, 0x01, 0x00, 0xEE};
// New bit-rate selection: size 7, 9,600 bit/s (0x0060 hundreds), input clock 16.00 MHz
// (0x0640 hundredths of a MHz), one multiplication ratio of 1 for each clock, checksum.
inline constexpr std::array<std::uint8_t, 10> kSelectBitRateCommand = {
    0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11};
inline constexpr std::size_t kBitRateOffset = 2;  // the rate's two bytes in the selection

// Inquiry reply: response code, size, devices, characters, then the device code.
inline constexpr std::uint8_t kInquiryResponse = 0x30;
inline constexpr std::size_t kInquiryCodeOffset = 4;
// The inquiry reply's byte 1 counts the bytes after it; a checksum byte follows those.
inline constexpr std::size_t kInquirySizeOffset = 1;

// An error reply: kErrorBase + command, then the error code.
inline constexpr std::size_t kErrorReplySize = 2;

// Programming records: 0x50, address (4 bytes), 128 data bytes, checksum; sent as two writes
// (header, then data and checksum). The end record has the address FFFFFFFF.
inline constexpr std::size_t kRecordHeaderSize = 5;
inline constexpr std::size_t kRecordDataSize = 128;
inline constexpr std::size_t kRecordSize = kRecordHeaderSize + kRecordDataSize + 1;  // 134
inline constexpr std::uint32_t kEndAddress = 0xFFFFFFFF;
inline constexpr std::uint8_t kEndRecordChecksum = 0xB4;

// Sum checks, in the programming/erasure state while no area is selected.
inline constexpr std::uint8_t kUserBootMatSumCheck = 0x4A;  // user boot MAT sum check
inline constexpr std::uint8_t kUserMatSumCheck = 0x4B;      // user MAT sum check
// Sum-check reply: response code (0x5A to 0x4A, 0x5B to 0x4B), size 0x04, the 32-bit total of
// every byte of the area (big-endian), checksum. Answered while the device waits for an area
// selection: after the erase's ACK and after an end record.
inline constexpr std::uint8_t kUserBootMatSumReply = 0x5A;
inline constexpr std::uint8_t kUserMatSumReply = 0x5B;
inline constexpr std::uint8_t kSumCheckSize = 0x04;
inline constexpr std::size_t kSumCheckReplySize = 2 + kSumCheckSize + 1;  // 7
// An erased byte, and the padding of a record past the image's end.
inline constexpr std::uint8_t kErasedByte = 0xFF;

// Flash areas
inline constexpr std::uint32_t kUserMatSize = 0x80000;       // 524,288 bytes
inline constexpr std::uint32_t kUserBootImageSize = 0x1DE0;  // 7,648 bytes

// Host side
inline constexpr int kBitRate = 9600;  // the line's rate from opening until a faster one is set

// The device's serial clock: the input clock of the bit-rate selection (16.00 MHz) divided by
// 32 x (N + 1), N = 0 to 255. A rate works when one such division is within 0.2 % of it.
inline constexpr std::int64_t kInputClockHz = 16'000'000;
inline constexpr std::int64_t kClockDivisorUnit = 32;
inline constexpr int kMaxClockDivider = 256;  // N + 1
inline constexpr int kRateToleranceThousandths = 2;
// The fastest rate the clock makes: N = 0.
inline constexpr int kFastestClockRate = static_cast<int>(kInputClockHz / kClockDivisorUnit);

// True when some 16.00 MHz / (32 x (N + 1)) is within 0.2 % of bit_rate.
constexpr bool ClockMakes(int bit_rate) {
  if (bit_rate <= 0) return false;
  for (std::int64_t divider = 1; divider <= kMaxClockDivider; ++divider) {
    // |clock / (32 d) - rate| <= rate x 0.002, in whole numbers
    const std::int64_t made_times_d = kInputClockHz / kClockDivisorUnit;  // the rate made, times d
    const std::int64_t off = made_times_d - static_cast<std::int64_t>(bit_rate) * divider;
    const std::int64_t allowed =
        static_cast<std::int64_t>(bit_rate) * divider * kRateToleranceThousandths;
    if ((off < 0 ? -off : off) * 1000 <= allowed) return true;
  }
  return false;
}

namespace detail {

// Room for every rate of both series below.
struct RateList {
  std::array<int, 32> rates{};
  std::size_t count = 0;
};

// The rates a serial adapter is set to that the selection can carry (whole hundreds of bit/s,
// from kBitRate up to the clock's fastest) and the clock makes: the doubling series from
// kBitRate (9,600, 19,200, ...) and the halving series from the clock's fastest rate (500,000,
// 250,000, ...), ascending, each once.
constexpr RateList ClockRates() {
  RateList list;
  const auto take = [&list](std::int64_t rate) {
    if (rate < kBitRate || rate > kFastestClockRate || rate % 100 != 0) return;
    if (!ClockMakes(static_cast<int>(rate))) return;
    std::size_t at = list.count;
    for (std::size_t i = 0; i < list.count; ++i)
      if (list.rates[i] == rate) return;
    for (; at > 0 && list.rates[at - 1] > rate; --at) list.rates[at] = list.rates[at - 1];
    list.rates[at] = static_cast<int>(rate);
    ++list.count;
  };
  for (std::int64_t rate = kBitRate; rate <= kFastestClockRate; rate *= 2) take(rate);
  for (std::int64_t rate = kFastestClockRate; rate >= kBitRate; rate /= 2) take(rate);
  return list;
}

inline constexpr RateList kClockRates = ClockRates();

template <std::size_t N>
constexpr std::array<int, N> FirstRates() {
  std::array<int, N> rates{};
  for (std::size_t i = 0; i < N; ++i) rates[i] = kClockRates.rates[i];
  return rates;
}

}  // namespace detail

// The rates a job may select, ascending: 9,600 to 500,000 bit/s, those the clock makes.
inline constexpr auto kBitRates = detail::FirstRates<detail::kClockRates.count>();
// The fastest of kBitRates.
inline constexpr int kFastestBitRate = kBitRates.back();
// A job's rate "auto": the fastest of kBitRates that the port and the device take, tried from
// the fastest down in one session.
inline constexpr int kAutoBitRate = 0;
// After the device acknowledged a faster rate, the line rests this long from the
// acknowledgement (the host's switch to the new rate included) before the confirmation goes
// out at the new rate.
inline constexpr std::chrono::milliseconds kBitRateSwitchRest{25};
// The same rest with fast waiting. The host's own switch is done before it begins (the port
// takes the new rate before its set-up returns), so it is the device's alone: a boot program
// sets its divider as its acknowledgement's stop bit leaves, far within this.
inline constexpr std::chrono::milliseconds kFastBitRateSwitchRest{5};
inline constexpr int kReadTotalConstantMs = 1000;
inline constexpr int kSyncAttempts = 31;  // synchronisation bytes sent at most
inline constexpr int kEraseReads = 30;    // reads while the device erases
// Reads while the device adds up an area for a sum check, before its reply's first byte.
inline constexpr int kSumCheckReads = 5;
inline constexpr std::size_t kReplyBufferSize = 32;
// Fast waiting: a read whose reply has no fixed shape (the bit-rate confirmation, the erase
// wait) ends after this many byte-times of quiet at the line's rate, so that two bytes sent
// back to back are still read as two.
inline constexpr int kFastQuietByteTimes = 4;
// Fast waiting: the read total constant while draining, for a port whose hardware may hold a
// received byte for `hold` (Port::HoldTime): twice that, so a clean line ends the drain after
// one single-byte read of 10 ms + twice the hold. A USB adapter that does not tell its latency
// timer (16 ms) drains for 42 ms, a pseudo-terminal or a serial line of the machine's own for
// 10 ms.
constexpr int FastDrainConstantMs(std::chrono::milliseconds hold) {
  return static_cast<int>(2 * hold.count());
}

// The checksum byte that makes the sum of bytes plus checksum 0.
constexpr std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
  return static_cast<std::uint8_t>(0u - sum);
}

constexpr bool SumsToZero(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), 0u) % 256 == 0;
}

constexpr bool IsSelectableBitRate(int bit_rate) {
  return std::find(kBitRates.begin(), kBitRates.end(), bit_rate) != kBitRates.end();
}

// The rates of kBitRates as a list for the operator: "9600, 19200, ..., 500000" with
// `separator` between them.
inline std::string BitRateList(std::string_view separator = ", ") {
  std::string list;
  for (int rate : kBitRates)
    list += (list.empty() ? "" : std::string(separator)) + std::to_string(rate);
  return list;
}

// The bit-rate selection for bit_rate (one of kBitRates): the rate in hundreds of bit/s,
// big-endian, with the clock and ratio bytes of kSelectBitRateCommand and a new checksum.
constexpr std::array<std::uint8_t, 10> SelectBitRateCommand(int bit_rate) {
  std::array<std::uint8_t, 10> command = kSelectBitRateCommand;
  const int hundreds = bit_rate / 100;
  command[kBitRateOffset] = static_cast<std::uint8_t>(hundreds >> 8);
  command[kBitRateOffset + 1] = static_cast<std::uint8_t>(hundreds & 0xFF);
  command.back() = Checksum(std::span(command).first(command.size() - 1));
  return command;
}

static_assert(SumsToZero(kSelectDeviceCommand));
static_assert(SumsToZero(kSelectClockModeCommand));
static_assert(SumsToZero(kSelectBitRateCommand));
static_assert(SelectBitRateCommand(kBitRate) == kSelectBitRateCommand);
static_assert(kBitRates.front() == kBitRate && ClockMakes(kBitRate));
static_assert(kFastestBitRate == kFastestClockRate);
static_assert(Checksum(std::array<std::uint8_t, 5>{0x50, 0xFF, 0xFF, 0xFF, 0xFF}) ==
              kEndRecordChecksum);

}  // namespace qm::wire
