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
// rule. Fast: the same read of the whole buffer, on a port whose quiet interval is a few
// byte-times (ConnectBoot sets it): the first byte waits as long as with Full, the read ends at
// the end of the reply's burst. This assumes the device answers each command in one burst.
enum class Waiting { Full, Fast };

// The shape of a reply, as fast waiting reads it: how many bytes are due once its first bytes
// are in.
enum class ReplyShape {
  Ack,      // one byte: 0x06, or an error reply (kErrorBase + command, then its code)
  Inquiry,  // response code, size, that many bytes, checksum; or an error reply
  Quiet,    // any length: whatever the burst brings
};

// The length of the reply by its shape, as far as the first `got` bytes in the buffer tell it
// (got >= 1); at most the buffer's size. Quiet: `got`, nothing more is due.
inline std::size_t DueLength(const ReplyBuffer& buffer, std::size_t got, ReplyShape shape) {
  if (shape == ReplyShape::Quiet) return got;
  if (buffer[0] >= wire::kErrorBase) return wire::kErrorReplySize;
  if (shape == ReplyShape::Ack || buffer[0] != wire::kInquiryResponse) return 1;
  if (got <= wire::kInquirySizeOffset) return wire::kInquirySizeOffset + 1;
  // The size byte counts the bytes after it; the checksum follows those.
  return std::min<std::size_t>(wire::kInquirySizeOffset + 1 + buffer[wire::kInquirySizeOffset] + 1,
                               buffer.size());
}

// Reads one reply into the buffer from byte 0 and returns its length. Both waitings read the
// whole buffer at once, so the first byte waits as long in both, and the bytes judged are the
// first 32 that came, extra bytes of the burst included. Fast waiting then reads on while the
// reply's shape says that more is due (a device or a line late in the middle of a reply, by more
// than the short quiet interval), each further read again to the end of its burst; a read that
// brings nothing ends it. Bytes not read keep their value.
inline std::size_t ReadReply(Port& port, ReplyBuffer& buffer, ReplyShape shape, Waiting waiting) {
  const std::span<std::uint8_t> all(buffer);
  std::size_t got = port.Read(all);
  if (waiting == Waiting::Full) return got;
  while (got > 0 && got < DueLength(buffer, got, shape)) {
    const std::size_t more = port.Read(all.subspan(got));
    if (more == 0) break;
    got += more;
  }
  return got;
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
