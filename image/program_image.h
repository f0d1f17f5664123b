// The program image: what the write job programs into the user MAT.
#pragma once

#include <cstdint>
#include <vector>

#include "boot/boot_protocol.h"

namespace qm {

// The largest image: the whole user MAT, 524,288 bytes.
inline constexpr std::int32_t kImageSize = static_cast<std::int32_t>(wire::kUserMatSize);

// The bytes to program from address 0; its size is the image length (ImageLength), 0 to
// kImageSize. The programming pads the last record with 0xFF.
using ProgramImage = std::vector<std::uint8_t>;

}  // namespace qm
