#include "boot/user_boot_image.h"

#include <algorithm>

namespace qm {

extern const std::uint8_t kUserBootImageData[wire::kUserBootImageSize];

std::array<std::uint8_t, wire::kUserBootImageSize> UserBootImage = [] {
  std::array<std::uint8_t, wire::kUserBootImageSize> copy{};
  std::copy(std::begin(kUserBootImageData), std::end(kUserBootImageData), copy.begin());
  return copy;
}();

void FillMacSlot(std::uint8_t mac3, std::uint8_t mac4, std::uint8_t mac5) {
  const std::uint8_t slot[6] = {kMacPrefix[0], kMacPrefix[1], kMacPrefix[2], mac3, mac4, mac5};
  std::copy(std::begin(slot), std::end(slot), UserBootImage.begin() + kMacSlotOffset);
}

}  // namespace qm
