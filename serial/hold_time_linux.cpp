/*
 * Decides from the device number first, then from the device's sysfs entry, falling back to
 * kUnknownHoldTime when sysfs gives no usable answer.
 */
#include "serial/hold_time.h"

#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "serial/port.h"
#include "serial/terminal_rule.h"

namespace qm {

namespace {

// A latency timer is a small count of milliseconds (the adapters take 1 to 255).
constexpr long kLongestLatencyTimerMs = 255;

}  // namespace

std::chrono::milliseconds LineHoldTime(dev_t device, const std::string& sys) {
  if (IsPtyMajor(major(device))) return std::chrono::milliseconds::zero();
  namespace fs = std::filesystem;
  const fs::path entry = fs::path(sys) / "dev" / "char" /
                         (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::error_code ec;
  // The entry is a symbolic link; only its resolved path names the buses above the device, which
  // the loop below searches.
  const fs::path resolved = fs::canonical(entry, ec);
  if (ec) return kUnknownHoldTime;
  if (std::ifstream timer(entry / "device" / "latency_timer"); timer) {
    long ms = -1;
    // A timer reading 16 gives 16 ms; 300 or unreadable text gives unknown, without trying the
    // path.
    if (timer >> ms && ms >= 0 && ms <= kLongestLatencyTimerMs)
      return std::chrono::milliseconds(ms);
    return kUnknownHoldTime;
  }
  // A USB bus shows as a component such as "usb1".
  for (const auto& part : resolved)
    if (part.string().starts_with("usb")) return kUnknownHoldTime;
  return std::chrono::milliseconds::zero();
}

}  // namespace qm
