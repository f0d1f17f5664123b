// Where the machine keeps the facts about its devices and processes. The port description and
// the set-up checks read only below these folders, so that tests can point them at a fake tree.
#pragma once

#include <string>
#include <vector>

namespace qm {

struct SystemRoots {
  std::string sys = "/sys";                  // sysfs: devices, drivers, USB descriptors
  std::string dev = "/dev";                  // device nodes and udev's stable links (serial/by-id)
  std::string proc = "/proc";                // processes: their names and open descriptors
  std::string udev_data = "/run/udev/data";  // udev's per-device properties
  // Where fonts are installed (searched below, recursively); empty: the platform's usual ones.
  std::vector<std::string> font_dirs;
};

}  // namespace qm
