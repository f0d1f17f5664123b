// The reply-buffer exchange shared by the boot-mode commands.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "boot/boot_protocol.h"
#include "boot/outcome.h"
#include "serial/port.h"

namespace qm {

using ReplyBuffer = std::array<std::uint8_t, wire::kReplyBufferSize>;

// How a set-up read waits. Full: one read of the whole buffer under the port's completion
// rule. Fast: the read ends as soon as the reply is complete by its shape; this assumes the
// device answers each command in one burst.
enum class Waiting { Full, Fast };

// The shape of a reply, as fast waiting reads it.
enum class ReplyShape {
  Ack,      // one byte: 0x06, or an error reply (kErrorBase + command, then its code)
  Inquiry,  // response code, size, that many bytes, checksum; or an error reply
  Quiet,    // any length: ends after the line's quiet interval
};

// Reads until the buffer is full or a whole read brings nothing; returns the count. A reply
// of known length thus comes whole even across a gap longer than the read interval (a device
// or a line that is late mid-reply); a line that falls silent costs one more read time-out.
inline std::size_t ReadKnownLength(Port& port, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t n = port.Read(buffer.subspan(got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Reads one reply into the buffer from byte 0 and returns its length. Full waiting, or a
// Quiet shape, reads the whole buffer at once; fast waiting reads the shape's head, then only
// the bytes the head announces, each piece whole (ReadKnownLength). Bytes not read keep their
// value.
inline std::size_t ReadReply(Port& port, ReplyBuffer& buffer, ReplyShape shape, Waiting waiting) {
  const std::span<std::uint8_t> all(buffer);
  if (waiting == Waiting::Full || shape == ReplyShape::Quiet) return port.Read(all);
  const std::size_t head = shape == ReplyShape::Ack ? 1 : wire::kInquirySizeOffset + 1;
  const std::size_t got = ReadKnownLength(port, all.first(head));
  if (got != head) return got;
  std::size_t rest = 0;
  if (buffer[0] >= wire::kErrorBase)
    rest = wire::kErrorReplySize > head ? wire::kErrorReplySize - head : 0;
  else if (shape == ReplyShape::Inquiry && buffer[0] == wire::kInquiryResponse)
    rest = std::min<std::size_t>(buffer[wire::kInquirySizeOffset] + 1u, all.size() - head);
  return rest == 0 ? got : got + ReadKnownLength(port, all.subspan(head, rest));
}

// Copies the command into the 32-byte buffer, sends it from there and reads its reply (up to
// 32 bytes) into the same buffer, so that an unanswered command leaves its own code in byte 0.
// Returns the number of reply bytes.
inline std::size_t Exchange(Port& port, std::span<const std::uint8_t> command, ReplyBuffer& buffer,
                            Waiting waiting = Waiting::Full, ReplyShape shape = ReplyShape::Ack) {
  std::copy(command.begin(), command.end(), buffer.begin());
  port.Write(std::span(buffer).first(command.size()));
  return ReadReply(port, buffer, shape, waiting);
}

// The outcome of a step, unless the port vanished under it: then PortGone, since a missing or
// odd reply then says nothing about the device. Done and Cancelled stand as they are.
inline Result UnlessGone(const Port& port, const Result& result) {
  const bool ended = result.outcome == Outcome::Done || result.outcome == Outcome::Cancelled;
  return !ended && IsGone(port) ? Result(Outcome::PortGone) : result;
}

// Exchange in a fresh buffer; true when the reply's first byte is ACK.
inline bool AckedCommand(Port& port, std::span<const std::uint8_t> command,
                         Waiting waiting = Waiting::Full) {
  ReplyBuffer buffer{};
  Exchange(port, command, buffer, waiting);
  return buffer[0] == wire::kAck;
}

}  // namespace qm
