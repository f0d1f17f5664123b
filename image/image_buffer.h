// The program image: a 512 KiB picture of the target's user MAT, indexed by address.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

inline constexpr std::int32_t kImageSize = 0x80000;  // 524,288 bytes

// Filled by the readers, read by the programming routine. Process-wide.
extern std::array<std::uint8_t, kImageSize> ImageBuffer;

}  // namespace qm
