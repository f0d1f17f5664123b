// Port descriptions on Linux: the USB descriptors and the driver from sysfs, the names of the
// udev database and hardware database where the adapter gives none, the stable name from the
// links that udev keeps in /dev/serial/by-id, the physical USB port's from /dev/serial/by-path.
#include <libudev.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "serial/port_description.h"
#include "serial/virtual_ports.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// The path with every symbolic link resolved, as far as it exists.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The sysfs facts: the driver of the port's device, and the descriptors of the USB device
// above it (the nearest folder up with an idVendor file).
void ReadSysfs(const fs::path& sys, const std::string& tty, PortDescription& port) {
  std::error_code ec;
  const fs::path device = fs::canonical(sys / "class" / "tty" / tty / "device", ec);
  if (ec) return;
  if (fs::path driver = fs::read_symlink(device / "driver", ec); !ec)
    port.driver = driver.filename().string();
  const fs::path top = Resolved(sys);
  for (fs::path dir = device; dir.has_relative_path() && dir != top; dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", ec)) continue;
    port.vid = FirstLine(dir / "idVendor");
    port.pid = FirstLine(dir / "idProduct");
    port.vendor = FirstLine(dir / "manufacturer");
    port.model = FirstLine(dir / "product");
    port.serial = FirstLine(dir / "serial");
    return;
  }
}

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_hwdb* h) const { udev_hwdb_unref(h); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Property(udev_device* device, const char* key) {
  const char* value = udev_device_get_property_value(device, key);
  return value != nullptr ? value : "";
}

// Names the adapter does not give itself: from udev's record of the device (on this machine's
// own sysfs only), else from the hardware database by the USB IDs.
void AddUdevNames(const SystemRoots& roots, const std::string& tty, PortDescription& port) {
  if (!port.vendor.empty() && !port.model.empty()) return;
  UdevPtr<udev> context(udev_new());
  if (!context) return;
  auto fill = [&port](const std::string& vendor, const std::string& model) {
    if (port.vendor.empty()) port.vendor = vendor;
    if (port.model.empty()) port.model = model;
  };
  if (roots.sys == SystemRoots{}.sys) {
    UdevPtr<udev_device> device(
        udev_device_new_from_subsystem_sysname(context.get(), "tty", tty.c_str()));
    if (device) {
      fill(Property(device.get(), "ID_VENDOR_FROM_DATABASE"),
           Property(device.get(), "ID_MODEL_FROM_DATABASE"));
      if (port.serial.empty()) port.serial = Property(device.get(), "ID_SERIAL_SHORT");
    }
  }
  if (port.vid.empty() || port.pid.empty()) return;
  UdevPtr<udev_hwdb> hwdb(udev_hwdb_new(context.get()));
  if (!hwdb) return;
  std::string vendor, model;
  const std::string modalias = "usb:v" + port.vid + "p" + port.pid + "*";
  udev_list_entry* entry = udev_hwdb_get_properties_list_entry(hwdb.get(), modalias.c_str(), 0);
  for (; entry != nullptr; entry = udev_list_entry_get_next(entry)) {
    const std::string key = udev_list_entry_get_name(entry);
    if (key == "ID_VENDOR_FROM_DATABASE") vendor = udev_list_entry_get_value(entry);
    if (key == "ID_MODEL_FROM_DATABASE") model = udev_list_entry_get_value(entry);
  }
  fill(vendor, model);
}

// The first link (by name) in `folder` (udev's /dev/serial/by-id or by-path) that leads to the
// port.
std::string LinkTo(const fs::path& folder, const fs::path& target) {
  std::error_code ec;
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_symlink(ec) || Resolved(entry.path()) != target) continue;
    const std::string link = entry.path().string();
    if (found.empty() || link < found) found = link;
  }
  return found;
}

bool IsAnnounced(const fs::path& target) {
  for (const auto& announced : AnnouncedPorts())
    if (Resolved(announced) == target) return true;
  return false;
}

}  // namespace

PortDescription DescribePort(const std::string& name, const SystemRoots& roots) {
  PortDescription port;
  port.name = name;
  const fs::path target = Resolved(name);
  if (IsAnnounced(target)) {
    port.is_virtual = true;
    return port;
  }
  const std::string tty = target.filename().string();
  ReadSysfs(roots.sys, tty, port);
  AddUdevNames(roots, tty, port);
  port.stable_name = LinkTo(fs::path(roots.dev) / "serial" / "by-id", target);
  port.physical_name = LinkTo(fs::path(roots.dev) / "serial" / "by-path", target);
  return port;
}

}  // namespace qm
