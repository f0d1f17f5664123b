/*
 * Copies the embedded image into a fresh array and overwrites only the MAC slot, so the shared
 * constant stays the same from job to job.
 */
#include "boot/user_boot_image.h"

#include <algorithm>

namespace qm {

extern const std::uint8_t kUserBootImageData[wire::kUserBootImageSize];

UserBootImage UserBootImageWithMac(const MacSuffix& mac) {
  UserBootImage image{};
  std::copy(std::begin(kUserBootImageData), std::end(kUserBootImageData), image.begin());
  auto slot = image.begin() + kMacSlotOffset;
  slot = std::copy(kMacPrefix.begin(), kMacPrefix.end(), slot);
  std::copy(mac.bytes.begin(), mac.bytes.end(), slot);
  return image;
}

}  // namespace qm
