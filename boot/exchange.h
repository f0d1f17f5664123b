// The reply-buffer exchange shared by the boot-mode commands.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "boot/boot_protocol.h"
#include "boot/outcome.h"
#include "serial/port.h"

namespace qm {

using ReplyBuffer = std::array<std::uint8_t, wire::kReplyBufferSize>;

// Copies the command into the 32-byte buffer, sends it from there and reads up to 32 reply
// bytes into the same buffer, so that an unanswered command leaves its own code in byte 0.
// Returns the number of reply bytes.
inline std::size_t Exchange(Port& port, std::span<const std::uint8_t> command,
                            ReplyBuffer& buffer) {
  std::copy(command.begin(), command.end(), buffer.begin());
  port.Write(std::span(buffer).first(command.size()));
  return port.Read(buffer);
}

// The outcome of a step, unless the port vanished under it: then PortGone, since a missing or
// odd reply then says nothing about the device. Done and Cancelled stand as they are.
inline Result UnlessGone(const Port& port, const Result& result) {
  const bool ended = result.outcome == Outcome::Done || result.outcome == Outcome::Cancelled;
  return !ended && IsGone(port) ? Result(Outcome::PortGone) : result;
}

// Exchange in a fresh buffer; true when the reply's first byte is ACK.
inline bool AckedCommand(Port& port, std::span<const std::uint8_t> command) {
  ReplyBuffer buffer{};
  Exchange(port, command, buffer);
  return buffer[0] == wire::kAck;
}

}  // namespace qm
