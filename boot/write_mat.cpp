#include "boot/write_mat.h"

#include <algorithm>
#include <array>
#include <span>

#include "boot/boot_protocol.h"
#include "boot/exchange.h"
#include "boot/user_boot_image.h"

namespace qm {

namespace {

// The programming loop shared by both areas; see WriteUserMat.
Result ProgramArea(Port& port, Outcome (*select)(Port&, Waiting),
                   std::span<const std::uint8_t> source, const CancelToken& cancel,
                   const RecordAcknowledged& acknowledged, const RecordSending& sending,
                   Waiting waiting) {
  if (cancel.Requested()) return Outcome::Cancelled;
  // Nothing is programmed unless the area was selected; a failed selection is returned as it is.
  if (Outcome o = select(port, waiting); o != Outcome::Done) return o;
  const std::int64_t length = static_cast<std::int64_t>(source.size());
  std::int64_t offset = 0;
  while (offset < length) {
    if (cancel.Requested()) return Outcome::Cancelled;
    std::array<std::uint8_t, wire::kRecordSize> record{};
    record[0] = wire::kProgram128;
    // The address goes out high byte first: offset 4736 (0x1280) becomes 00 00 12 80.
    for (int k = 0; k < 4; ++k) record[1 + k] = static_cast<std::uint8_t>(offset >> (24 - 8 * k));
    // The last record is filled up: a 300-byte source puts 44 bytes and 84 of 0xFF into the record
    // at address 256.
    for (std::size_t i = 0; i < wire::kRecordDataSize; ++i) {
      const std::int64_t index = offset + static_cast<std::int64_t>(i);
      record[wire::kRecordHeaderSize + i] =
          index < length ? source[static_cast<std::size_t>(index)] : 0xFF;
    }
    if (sending) sending(offset);
    // Advanced between the two callbacks, so for one record `sending` hears its own address and
    // `acknowledged` the next one: 256, then 384.
    offset += static_cast<std::int64_t>(wire::kRecordDataSize);
    record.back() = wire::Checksum(std::span(record).first(wire::kRecordSize - 1));
    port.Write(std::span(record).first(wire::kRecordHeaderSize));
    port.Write(std::span(record).subspan(wire::kRecordHeaderSize));

    std::array<std::uint8_t, 1> reply{};
    if (port.Read(reply) == 0) return IsGone(port) ? Outcome::PortGone : Outcome::NoAnswer;
    if (reply[0] == wire::kProgramError) {
      port.Read(reply);  // the error code; if it does not come, 0xD0 stays
      return {Outcome::RecordRefused, reply[0]};
    }
    if (reply[0] != wire::kAck) return {Outcome::AbnormalReply, reply[0]};
    if (acknowledged) acknowledged(offset);
  }
  if (cancel.Requested()) return Outcome::Cancelled;  // asked while the last record went out

  // The end record puts 0xFFFFFFFF where the address goes and carries no data, so its checksum is
  // a constant.
  const std::uint8_t end[] = {wire::kProgram128, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::uint8_t checksum[] = {wire::kEndRecordChecksum};
  port.Write(end);
  port.Write(checksum);
  // Two bytes are asked for because the count decides: a lone acknowledgement is success, while
  // two bytes are an error whatever the first one is.
  std::array<std::uint8_t, 2> reply{};
  std::size_t got = port.Read(reply);
  if (got == 0) return IsGone(port) ? Outcome::PortGone : Outcome::NoAnswer;
  if (got == 2) return {Outcome::EndRecordError, reply[1]};
  if (reply[0] != wire::kAck) return {Outcome::AbnormalReply, reply[0]};
  return Outcome::Done;
}

}  // namespace

Outcome SelectUserMat(Port& port, Waiting waiting) {
  const std::uint8_t command[] = {wire::kSelectUserMat};
  return AckedCommand(port, command, waiting) ? Outcome::Done : Outcome::UserMatNotSelected;
}

Outcome SelectUserBootMat(Port& port, Waiting waiting) {
  const std::uint8_t command[] = {wire::kSelectUserBootMat};
  return AckedCommand(port, command, waiting) ? Outcome::Done : Outcome::UserBootMatNotSelected;
}

Result WriteUserMat(Port& port, std::span<const std::uint8_t> image, const CancelToken& cancel,
                    const RecordAcknowledged& acknowledged, const RecordSending& sending,
                    Waiting waiting) {
  return UnlessGone(
      port, ProgramArea(port, SelectUserMat, image, cancel, acknowledged, sending, waiting));
}

Result WriteUserBootMat(Port& port, const MacSuffix& mac, const CancelToken& cancel,
                        const RecordAcknowledged& acknowledged, const RecordSending& sending,
                        Waiting waiting) {
  // ProgramArea sees the image through a span, so this local copy must live until it returns.
  const UserBootImage image = UserBootImageWithMac(mac);
  return UnlessGone(
      port, ProgramArea(port, SelectUserBootMat, image, cancel, acknowledged, sending, waiting));
}

Result AsSecondArea(const Result& result) {
  if (result.outcome == Outcome::UserBootMatNotSelected) return Outcome::SecondAreaNotSelected;
  return result;
}

Result WriteUserMatThenMac(Port& port, std::span<const std::uint8_t> image, const MacSuffix& mac,
                           const CancelToken& cancel, const RecordAcknowledged& acknowledged,
                           const RecordSending& user_sending,
                           const RecordSending& user_boot_sending, Waiting waiting) {
  const auto length = static_cast<std::int64_t>(image.size());
  const Result first = WriteUserMat(
      port, image, cancel,
      [&](std::int64_t sent) {
        if (acknowledged) acknowledged(std::min(sent, length));
      },
      user_sending, waiting);
  if (!first.done()) return first;
  return AsSecondArea(WriteUserBootMat(
      port, mac, cancel,
      [&](std::int64_t sent) {
        if (acknowledged) acknowledged(length + sent);
      },
      user_boot_sending, waiting));
}

}  // namespace qm
