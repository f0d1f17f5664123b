// Port listing from the registry's list of serial devices.
#include <windows.h>

#include <algorithm>

#include "serial/port_list.h"

namespace qm {

// Walks the key's values by index until none is left. The port name is the value's data, not the
// value's own name.
std::vector<std::string> PresentPorts(const SystemRoots&) {
  std::vector<std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return ports;  // no key: no ports
  for (DWORD index = 0;; ++index) {
    char value_name[256];
    DWORD name_size = sizeof value_name;
    BYTE data[256];
    // One byte is held back so that the terminator written below fits even when the data fills the
    // rest; registry strings may be stored without one.
    DWORD data_size = sizeof data - 1;
    DWORD type = 0;
    LONG r = RegEnumValueA(key, index, value_name, &name_size, nullptr, &type, data, &data_size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_size] = 0;
    std::string port(reinterpret_cast<const char*>(data));
    while (!port.empty() && port.back() == '\0') port.pop_back();
    if (!port.empty()) ports.push_back(port);
  }
  RegCloseKey(key);
  // unique drops only adjacent duplicates, so the sort comes first.
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace qm
