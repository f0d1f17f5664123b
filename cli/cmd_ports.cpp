/*
 * Lists the serial ports that ListPorts returns, as bare names, as described text lines or as a
 * JSON array. The bare form returns before any port is described. The other two pass each name
 * through DescribePort and then Escaped, so PortJson and PrintLong receive text that is already
 * escaped. Text goes out port by port, while the JSON array is collected in full and printed once
 * after the loop.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "feedback/escaped_text.h"
#include "serial/platform_port.h"
#include "serial/port_description.h"
#include "serial/port_list.h"

namespace qm::cli {

namespace {

nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Every text of the description escaped: names and USB strings come from outside.
PortDescription Escaped(PortDescription port) {
  // The pointers let the loop rewrite the by-value copy's own strings. A text field missing from
  // this list stays unescaped.
  for (std::string* field : {&port.name, &port.stable_name, &port.vendor, &port.model, &port.vid,
                             &port.pid, &port.serial, &port.driver, &port.friendly_name})
    *field = EscapedText(*field);
  return port;
}

nlohmann::json PortJson(const PortDescription& port) {
  return {{"name", port.name},
          {"description", TextOrNull(DescriptionText(port))},
          {"stable_name", TextOrNull(port.stable_name)},
          {"vendor", TextOrNull(port.vendor)},
          {"model", TextOrNull(port.model)},
          {"vid", TextOrNull(port.vid)},
          {"pid", TextOrNull(port.pid)},
          {"serial", TextOrNull(port.serial)},
          {"driver", TextOrNull(port.driver)},
          {"friendly_name", TextOrNull(port.friendly_name)},
          {"virtual", port.is_virtual}};
}

// "<name>: <description>", then the stable name on a line of its own; the name alone when
// nothing is known.
void PrintLong(const PortDescription& port) {
  const std::string text = DescriptionText(port);
  if (text.empty())
    std::printf("%s\n", port.name.c_str());
  else
    std::printf("%s: %s\n", port.name.c_str(), text.c_str());
  // A stable name equal to the name would only repeat the line above.
  if (!port.stable_name.empty() && port.stable_name != port.name)
    std::printf("  stable name %s\n", port.stable_name.c_str());
}

}  // namespace

int PortsCommand(const PortsArgs& args) {
  const std::vector<std::string> names = ListPorts(OpenPlatformPort);
  if (!args.long_form && !args.json) {
    for (const auto& port : names) std::printf("%s\n", EscapedText(port).c_str());
    return 0;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const auto& name : names) {
    // DescribePort gets the name as listed; escaping first could change the name it looks up.
    const PortDescription port = Escaped(DescribePort(name));
    if (args.json)
      list.push_back(PortJson(port));
    else
      PrintLong(port);
  }
  // With no ports this still prints an empty array, so the output stays valid JSON.
  if (args.json)
    std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}

}  // namespace qm::cli
