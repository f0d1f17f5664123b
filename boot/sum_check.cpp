#include "boot/sum_check.h"

#include <span>

#include "boot/boot_protocol.h"
#include "boot/exchange.h"

namespace qm {

namespace {

// The reply's length as its first byte tells it: an error pair, or the whole sum reply.
std::size_t DueSumReply(std::uint8_t first) {
  return first >= wire::kErrorBase ? wire::kErrorReplySize : wire::kSumCheckReplySize;
}

SumCheck Judge(const ReplyBuffer& buffer, std::size_t got, std::uint8_t command,
               std::uint8_t response) {
  if (got == 0) return {SumCheckOutcome::NoAnswer, 0, std::nullopt};
  if (buffer[0] == static_cast<std::uint8_t>(wire::kErrorBase + command)) {
    if (got < wire::kErrorReplySize) return {SumCheckOutcome::Refused, 0, std::nullopt};
    return {SumCheckOutcome::Refused, 0, buffer[1]};
  }
  const auto reply = std::span(buffer).first(wire::kSumCheckReplySize);
  if (buffer[0] != response || got != wire::kSumCheckReplySize ||
      buffer[1] != wire::kSumCheckSize || !wire::SumsToZero(reply))
    return {SumCheckOutcome::BadReply, 0, buffer[0]};
  const std::uint32_t total = std::uint32_t{buffer[2]} << 24 | std::uint32_t{buffer[3]} << 16 |
                              std::uint32_t{buffer[4]} << 8 | buffer[5];
  return {SumCheckOutcome::Done, total, std::nullopt};
}

SumCheck RunSumCheck(Port& port, std::uint8_t command, std::uint8_t response) {
  ReplyBuffer buffer{};
  buffer[0] = command;
  port.Write(std::span(buffer).first(1));
  // Each read asks for no more than is due, so that it ends with the reply's last byte. The
  // device says nothing while it adds up the area: the first bytes get several reads.
  const std::span<std::uint8_t> all(buffer);
  std::size_t got = 0;
  for (int reads = 0; got == 0 && reads < wire::kSumCheckReads && !IsGone(port); ++reads)
    got = port.Read(all.first(wire::kErrorReplySize));
  while (got > 0 && got < DueSumReply(buffer[0])) {
    const std::size_t more = port.Read(all.subspan(got, DueSumReply(buffer[0]) - got));
    if (more == 0) break;
    got += more;
  }
  return Judge(buffer, got, command, response);
}

}  // namespace

SumCheck SumCheckUserMat(Port& port) {
  return RunSumCheck(port, wire::kUserMatSumCheck, wire::kUserMatSumReply);
}

SumCheck SumCheckUserBootMat(Port& port) {
  return RunSumCheck(port, wire::kUserBootMatSumCheck, wire::kUserBootMatSumReply);
}

}  // namespace qm
