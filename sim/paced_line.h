// One direction of a paced serial line: bytes go one after another, each taking one byte-time
// (10 bits at the line's rate) from when it begins until its last bit is on the far side. A
// byte begins when it is sent or when the byte before it has arrived, whichever is later; so
// none arrives earlier than one byte-time after it was sent, and a burst of N bytes sent on a
// free line arrives N byte-times after it was sent.
#pragma once

#include <algorithm>
#include <chrono>

#include "boot/boot_protocol.h"

namespace qm::sim {

// One byte (10 bits) at 9,600 bit/s, rounded up to whole nanoseconds.
inline constexpr std::chrono::nanoseconds kByteTime9600{1'041'667};

// One byte at bit_rate on a line whose byte takes byte_time_9600 at 9,600 bit/s, rounded up to
// whole nanoseconds, so never shorter than the true time. 0 stays 0 (an unpaced line).
constexpr std::chrono::nanoseconds ByteTimeAt(std::chrono::nanoseconds byte_time_9600,
                                              int bit_rate) {
  const auto scaled = byte_time_9600.count() * wire::kBitRate;
  return std::chrono::nanoseconds((scaled + bit_rate - 1) / bit_rate);
}

class PacedLine {
 public:
  using Time = std::chrono::nanoseconds;

  // The time the byte sent at `sent` has fully arrived; byte_time is one byte at the rate it
  // goes at (0: an unpaced line, where a byte arrives as it is sent).
  Time Arrival(Time sent, Time byte_time) {
    free_at_ = std::max(sent, free_at_) + byte_time;
    return free_at_;
  }

  // A fresh line: nothing on it.
  void Reset() { free_at_ = Time{0}; }

 private:
  Time free_at_{0};  // when the last byte has arrived
};

}  // namespace qm::sim
