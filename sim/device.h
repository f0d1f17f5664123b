// A virtual QM5786 in boot mode: the device side of the boot-mode protocol.
//
// Fed the bytes the host sends, each with the time it was fully received, the device queues
// its reply bytes, each with the time its last bit is on the line. It waits for
// synchronisation after power-on, then answers as the boot firmware does:
//
//   0x00 -> 0x00 (synchronised; again for every further 0x00), then 0x55 -> 0xE6
//   0x20 inquiry      -> 0x30 size 01 nchars "0101" "QM5786" checksum
//   0x10 / 0x11 / 0x3F checked (size, device code, clock mode, bit rate, checksum) -> 0x06;
//   after 0x3F the confirmation byte 0x06 -> 0x06
//
// The line runs at 9,600 bit/s from power-on. A selection is taken for exactly the rates that
// its 16.00 MHz clock makes within 0.2 % (wire::kBitRates, 9,600 to 500,000 bit/s; any other
// is a bit-rate error, after which it waits for another selection). A faster rate is
// acknowledged at the old rate; from then on the device talks at the new one. A byte sent
// while the host's port is at another rate than the device's line is garbled: it is noted
// and otherwise lost, so a confirmation sent before the host switched is never answered. The
// host's rate is what the port was last set to (SetHostBitRate).
//   0x40 (after the three selections) erases both flash areas to 0xFF -> 0x06 after the erase
//   0x43 / 0x42 select the user MAT / user boot MAT -> 0x06
//   0x50 address data[128] checksum  programs 128 bytes of the selected area -> 0x06
//   0x50 FF FF FF FF B4  end record: deselects the area -> 0x06; the device waits for a
//   selection again, so the other area may follow in the same session
//   0x4B / 0x4A while no area is selected (after the erase, after an end record): the user
//   MAT's / user boot MAT's total -> 0x5B / 0x5A, 04, the 32-bit total (big-endian), checksum,
//   after the time it takes to add up the area
//
// Any other reply is an error pair: 0x80 + the command, then a code. For 0x50 that is 0xD0.
//
//   code  meaning
//   0x11  checksum error
//   0x12  size field does not match the command
//   0x21  device code error
//   0x22  clock mode error
//   0x24  bit-rate selection error
//   0x2A  address outside the selected area, or not on a 128-byte boundary
//   0x51  sequence error: the command is not valid in this state
//   0x5F  refused on demand (the refuse fault)
//   0x80  unknown command
//
// With the chatter fault it is no device in boot mode: it hears nothing and, while a host has the
// line open, sends a text line after line without pause (Talk).
//
// When the host closes the port, PowerCycle() returns the device to its power-on state; the
// flash keeps what was written.
//
// Memory stays bounded whatever a host sends: the transcript keeps the most recent
// kTranscriptLimit entries (a run of identical entries is one entry with a repeat count), and
// while kReplyQueueLimit reply bytes wait for the line, further received bytes are lost, as a
// device busy sending loses what arrives meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/paced_line.h"

namespace qm::sim {

using Time = std::chrono::nanoseconds;

namespace code {
inline constexpr std::uint8_t kChecksum = 0x11;
inline constexpr std::uint8_t kSize = 0x12;
inline constexpr std::uint8_t kDeviceCode = 0x21;
inline constexpr std::uint8_t kClockMode = 0x22;
inline constexpr std::uint8_t kBitRate = 0x24;
inline constexpr std::uint8_t kAddress = 0x2A;
inline constexpr std::uint8_t kSequence = 0x51;
inline constexpr std::uint8_t kRefused = 0x5F;
inline constexpr std::uint8_t kUnknown = 0x80;
}  // namespace code

inline constexpr std::uint32_t kUserBootMatSize = 0x2000;  // 8 KiB
inline constexpr std::string_view kProductName = "QM5786";

// Room for a whole 512 KiB write (4,096 records and the set-up) and more.
inline constexpr std::size_t kTranscriptLimit = 10000;
// Far above the largest reply (15 bytes) that a host taking its replies lets pile up.
inline constexpr std::size_t kReplyQueueLimit = 4096;

struct TimedByte {
  std::uint8_t value;
  Time at;
};

struct DeviceTiming {
  Time byte_time{0};  // one byte on the line at 9,600 bit/s, shorter at a faster rate (0: unpaced)
  Time reply_delay{std::chrono::microseconds(200)};  // after a command is complete
  Time program_time{std::chrono::milliseconds(2)};   // one 128-byte record
};

// What went over the line in one host session, and what the device spent by its own timing.
// Bytes are counted by the rate they ran at: received at the host's rate, sent at the line's
// (so the acknowledgement of a new rate counts at the old one). Every byte counts, heard or
// not. A reply with bytes waits reply_delay first; the erase and each programmed record take
// their declared time before their reply's.
struct WireCounts {
  std::map<int, std::uint64_t> received;  // bit/s -> bytes from the host
  std::map<int, std::uint64_t> sent;      // bit/s -> bytes to the host
  std::uint64_t replies = 0;              // replies with at least one byte
  Time erase{0};                          // declared erase time of the erase that answered
  std::uint64_t records = 0;              // data records programmed (each program_time)
};

// What the device received and answered, command by command.
struct TranscriptEntry {
  Time at;
  std::string what;
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> answered;
  std::size_t repeats = 1;  // identical entries in a row
};

class Device {
 public:
  explicit Device(Faults faults = {}, DeviceTiming timing = {});

  // One byte from the host, fully received at `at`.
  void Receive(std::uint8_t byte, Time at);
  void Receive(std::span<const std::uint8_t> bytes, Time at);

  // Reply bytes not yet taken by the line, in order.
  std::deque<TimedByte>& output() { return output_; }

  // The rate the host's port is set to now; bytes from a host at another rate than the line's
  // are garbled.
  void SetHostBitRate(int bit_rate) { host_bit_rate_ = bit_rate; }
  // The device's own rate: 9,600 bit/s from power-on until a faster one is selected.
  int line_bit_rate() const { return line_bit_rate_; }
  // One byte on the line at the device's rate.
  Time ByteTime() const;

  // A host opened the line at `at`: with the seated-late fault, bytes until then plus the
  // fault's time are not heard.
  void HostOpened(Time at);

  // With the chatter fault, called while a host has the line: queues the next byte of the
  // device's endless talk once the queue is empty, one byte-time at 9,600 bit/s after the last
  // (paced or not), so the line never falls quiet for the host.
  void Talk(Time now);

  // True once the hang-up fault has fired; cleared by PowerCycle.
  bool hung_up() const { return hung_up_; }

  // The host closed the port: back to waiting for synchronisation. Flash is kept.
  void PowerCycle(Time at);

  const std::vector<std::uint8_t>& user_mat() const { return user_mat_; }
  const std::vector<std::uint8_t>& user_boot_mat() const { return user_boot_mat_; }
  // The most recent entries; transcript_dropped() older ones were let go.
  const std::deque<TranscriptEntry>& transcript() const { return transcript_; }
  std::size_t transcript_dropped() const { return transcript_dropped_; }
  int data_records() const { return data_records_; }
  // This session's bytes on the line and declared device time; PowerCycle starts afresh.
  const WireCounts& wire_counts() const { return wire_; }
  const DeviceTiming& timing() const { return timing_; }

  // Writes the transcript as text, one line per command.
  void WriteTranscript(std::ostream& out) const;

 private:
  enum class Phase { WaitSync, Synced, Ready, AwaitConfirm, Program, Dead };
  Time seated_at_{0};  // bytes received before this are not heard
  enum class Area { None, UserMat, UserBootMat };

  // Queues a byte for the host in its place by arrival time.
  void Queue(TimedByte byte);
  void ReceiveSingle(std::uint8_t byte, Time at);
  void HandleCommand(Time at);
  void HandleRecord(Time at);
  void HandleSumCheck(Time at);        // sum_check.cpp
  std::size_t ExpectedLength() const;  // 0 while the command's length is not known yet
  void Reply(std::vector<std::uint8_t> bytes, Time at, std::string what);
  void Note(Time at, std::string what, std::vector<std::uint8_t> answered = {});
  void Error(std::uint8_t command, std::uint8_t error_code, Time at, std::string what);

  Faults faults_;
  DeviceTiming timing_;
  Phase phase_ = Phase::WaitSync;
  Area area_ = Area::None;
  bool area_ended_ = false;  // an end record came in this session
  bool device_selected_ = false;
  bool clock_selected_ = false;
  bool bit_rate_selected_ = false;
  int line_bit_rate_;
  int host_bit_rate_;
  int sync_bytes_ = 0;
  int data_records_ = 0;
  bool hung_up_ = false;
  std::size_t talked_ = 0;  // bytes of the chatter fault's talk sent since power-on
  std::vector<std::uint8_t> command_;
  std::deque<TimedByte> output_;
  PacedLine to_host_;  // the replies on their way to the host
  std::vector<std::uint8_t> user_mat_;
  std::vector<std::uint8_t> user_boot_mat_;
  std::deque<TranscriptEntry> transcript_;
  std::size_t transcript_dropped_ = 0;
  WireCounts wire_;
};

}  // namespace qm::sim
