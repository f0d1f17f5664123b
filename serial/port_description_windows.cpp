// Port descriptions on Windows: the friendly name and the USB IDs that SetupAPI reports for
// the device whose PortName is the port.
#include <windows.h>
// After windows.h:
#include <setupapi.h>

#include <cctype>

#include "serial/port_description.h"

namespace qm {

namespace {

// Reads one property as text. A failed call, which includes a value too long for the buffer, gives
// an empty string.
std::string RegistryText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  char buffer[512] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, &type,
                                         reinterpret_cast<BYTE*>(buffer), sizeof buffer - 1,
                                         nullptr))
    return "";
  return buffer;  // of a multi-string, the first
}

std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  // Failure is INVALID_HANDLE_VALUE here, not null, so a null test would miss it.
  HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  char name[256] = {};
  // The registry may hold a string without its terminator; the last zeroed byte is held back to
  // supply it.
  DWORD size = sizeof name - 1;
  DWORD type = 0;
  LONG r = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_SZ ? name : "";
}

// The four hex digits after `tag` in a hardware ID such as USB\VID_0403&PID_6001&REV_0600.
std::string IdAfter(const std::string& hardware_id, const std::string& tag) {
  // In USB\VID_0403&PID_6001, "PID_" is at 13, so its digits need 13 + 4 + 4 = 21 characters,
  // exactly the length; a shorter ID gives an empty string, not a partial number.
  const auto at = hardware_id.find(tag);
  if (at == std::string::npos || hardware_id.size() < at + tag.size() + 4) return "";
  std::string id = hardware_id.substr(at + tag.size(), 4);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

// Takes copies because it upper-cases both: "com3" matches "COM3".
bool SameName(std::string a, std::string b) {
  for (auto* s : {&a, &b})
    for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return a == b;
}

}  // namespace

PortDescription DescribePort(const std::string& name, const SystemRoots&) {
  PortDescription port;
  port.name = name;
  // No class filter: devices of all classes that are present are listed, and the port is found by
  // its PortName alone.
  HDEVINFO devices =
      SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return port;
  SP_DEVINFO_DATA device{};
  // SetupAPI rejects the structure unless its size is set before the first call.
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    if (!SameName(PortNameOf(devices, device), name)) continue;
    port.friendly_name = RegistryText(devices, device, SPDRP_FRIENDLYNAME);
    const std::string hardware_id = RegistryText(devices, device, SPDRP_HARDWAREID);
    port.vid = IdAfter(hardware_id, "VID_");
    port.pid = IdAfter(hardware_id, "PID_");
    port.driver = RegistryText(devices, device, SPDRP_SERVICE);
    // Leaves the loop instead of returning, so that the device list is still destroyed below.
    break;
  }
  SetupDiDestroyDeviceInfoList(devices);
  return port;
}

}  // namespace qm
