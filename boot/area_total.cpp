/*
 * Works out a flash area's expected sum from its erased total and the image, swapping the erased
 * bytes under the records for the bytes sent.
 */
#include "boot/area_total.h"

#include <numeric>

#include "boot/boot_protocol.h"

namespace qm {

std::uint32_t ByteTotal(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0},
                         [](std::uint32_t sum, std::uint8_t b) { return sum + b; });
}

std::uint32_t RecordedLength(std::size_t length) {
  // Rounds up: 130 bytes give (130 + 127) / 128 = 2 records, so 256 bytes.
  const std::size_t records = (length + wire::kRecordDataSize - 1) / wire::kRecordDataSize;
  return static_cast<std::uint32_t>(records * wire::kRecordDataSize);
}

bool IsErasedTotal(std::uint32_t total) {
  return total % wire::kErasedByte == 0;
}

std::uint32_t ProgrammedTotal(std::uint32_t erased, std::span<const std::uint8_t> image) {
  const std::uint32_t recorded = RecordedLength(image.size());
  const std::uint32_t padding = recorded - static_cast<std::uint32_t>(image.size());
  const std::uint32_t sent = ByteTotal(image) + wire::kErasedByte * padding;
  // A one-byte image 0x00 takes out 128 x 0xFF and adds back 127 x 0xFF, so the total falls by
  // 255.
  return erased - wire::kErasedByte * recorded + sent;
}

}  // namespace qm
