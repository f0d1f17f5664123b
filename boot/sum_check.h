// The two sum checks of the programming/erasure state: 0x4B adds up the user MAT, 0x4A the
// user boot MAT, and the device answers with the area's 32-bit total. The device answers them
// while it waits for an area selection (after the erase's ACK, after an end record). Show
// nothing and leave the port open for its owner.
#pragma once

#include <cstdint>
#include <optional>

#include "serial/port.h"

namespace qm {

enum class SumCheckOutcome {
  Done,      // 0x5B / 0x5A, size 4, the total, a checksum that sums to 0
  NoAnswer,  // nothing came within the sum check's wait
  Refused,   // an error reply: 0x80 + the command, then its code (device_byte)
  BadReply,  // anything else (device_byte: its first byte)
};

struct SumCheck {
  SumCheckOutcome outcome = SumCheckOutcome::NoAnswer;
  std::uint32_t total = 0;                  // the area's total, when Done
  std::optional<std::uint8_t> device_byte;  // the error code, or the odd reply's first byte
  bool done() const { return outcome == SumCheckOutcome::Done; }
};

// Sends the sum check and reads its reply under the port's completion rule, each read asking for
// the bytes due and no more (so it ends with them, whatever the waiting): up to
// wire::kSumCheckReads reads of 2 bytes (each up to 1,020 ms) while the device adds up the area,
// then the rest of the reply as its first byte says (an error pair, or 7 bytes).
SumCheck SumCheckUserMat(Port& port);
SumCheck SumCheckUserBootMat(Port& port);

}  // namespace qm
