// The device's sum checks: 0x4B adds up the user MAT, 0x4A the user boot MAT.
#include "boot/area_total.h"
#include "boot/boot_protocol.h"
#include "sim/device.h"

namespace qm::sim {

namespace w = qm::wire;

void Device::HandleSumCheck(Time at) {
  const std::uint8_t cmd = command_[0];
  const bool user = cmd == w::kUserMatSumCheck;
  const std::string what = user ? "user MAT sum check" : "user boot MAT sum check";
  if (faults_.sum_unsupported) return Error(cmd, code::kUnknown, at, "unknown command");
  // Answered while the device waits for an area selection.
  if (phase_ != Phase::Program || area_ != Area::None) return Error(cmd, code::kSequence, at, what);
  const std::vector<std::uint8_t>& flash = user ? user_mat_ : user_boot_mat_;
  const std::uint32_t total = ByteTotal(flash);
  std::vector<std::uint8_t> reply = {user ? w::kUserMatSumReply : w::kUserBootMatSumReply,
                                     w::kSumCheckSize,
                                     static_cast<std::uint8_t>(total >> 24),
                                     static_cast<std::uint8_t>(total >> 16),
                                     static_cast<std::uint8_t>(total >> 8),
                                     static_cast<std::uint8_t>(total)};
  reply.push_back(w::Checksum(reply));
  Reply(std::move(reply), at + std::chrono::milliseconds(faults_.sum_ms), what);
}

}  // namespace qm::sim
