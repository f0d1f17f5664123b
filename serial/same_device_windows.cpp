#include <algorithm>
#include <cctype>

#include "serial/same_device.h"

namespace qm {

namespace {

// COM3, com3 and \\.\COM3 are one port.
std::string DeviceName(std::string name) {
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

}  // namespace

bool SameDevice(const std::string& a, const std::string& b) {
  return !a.empty() && DeviceName(a) == DeviceName(b);
}

}  // namespace qm
