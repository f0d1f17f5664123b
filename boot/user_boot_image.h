// The user-boot image written into the user boot MAT by the MAC job. Bytes 4 to 9 are the
// MAC slot: each MAC job programs its own copy with the slot filled in.
#pragma once

#include <array>
#include <cstdint>

#include "boot/boot_protocol.h"
#include "boot/mac_suffix.h"

namespace qm {

inline constexpr std::size_t kMacSlotOffset = 4;

using UserBootImage = std::array<std::uint8_t, wire::kUserBootImageSize>;

// A copy of the embedded image with bytes 4 to 9 set to AA 5C 2E and the three bytes the
// operator typed.
UserBootImage UserBootImageWithMac(const MacSuffix& mac);

}  // namespace qm
