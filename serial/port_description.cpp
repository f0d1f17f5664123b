/*
 * Turns a filled PortDescription into text for people, leaving out whatever the platform did not
 * know, label included.
 */
#include "serial/port_description.h"

namespace qm {

std::string UsbId(const PortDescription& port) {
  if (port.vid.empty() || port.pid.empty()) return "";
  return port.vid + ":" + port.pid;
}

std::string DescriptionText(const PortDescription& port) {
  if (port.is_virtual) return "qm5786sim (virtual)";
  std::string text = port.friendly_name;
  // The separator goes in only between parts: with nothing but a driver known, the text is "driver
  // ftdi_sio", without a leading comma.
  auto add = [&text](const std::string& separator, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += separator;
    text += part;
  };
  // Vendor and model only stand in for a missing friendly name.
  if (text.empty()) {
    add(" ", port.vendor);
    add(" ", port.model);
  }
  if (const std::string id = UsbId(port); !id.empty()) add(" ", "[" + id + "]");
  if (!port.serial.empty()) add(" ", "serial " + port.serial);
  if (!port.driver.empty()) add(", ", "driver " + port.driver);
  return text;
}

}  // namespace qm
