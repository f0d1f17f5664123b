// The user-boot image written into the user boot MAT by the MAC job. Bytes 4 to 9 are the
// MAC slot, filled in before each write.
#pragma once

#include <array>
#include <cstdint>

#include "boot/boot_protocol.h"

namespace qm {

inline constexpr std::array<std::uint8_t, 3> kMacPrefix = {0xAA, 0x5C, 0x2E};
inline constexpr std::size_t kMacSlotOffset = 4;

// Writable copy of the embedded image; a later MAC job overwrites the slot again.
extern std::array<std::uint8_t, wire::kUserBootImageSize> UserBootImage;

// Fills bytes 4 to 9 with AA 5C 2E and the three bytes the operator typed.
void FillMacSlot(std::uint8_t mac3, std::uint8_t mac4, std::uint8_t mac5);

}  // namespace qm
