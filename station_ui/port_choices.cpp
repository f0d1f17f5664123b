/*
 * Lists each present port under its own name and, where that differs, under its stable name too,
 * with the same description for both. The groups are sorted separately and then joined, stable
 * names first.
 */
#include "station_ui/port_choices.h"

#include <algorithm>
#include <set>

#include "serial/port_description.h"
#include "serial/port_list.h"

namespace qm::station_ui {

std::vector<PortChoice> PortChoices(const SystemRoots& roots) {
  std::vector<PortChoice> stable;
  std::vector<PortChoice> own;
  for (const auto& name : PresentPorts(roots)) {
    const PortDescription port = DescribePort(name, roots);
    const std::string description = DescriptionText(port);
    if (!port.stable_name.empty() && port.stable_name != name)
      stable.push_back({port.stable_name, description});
    own.push_back({name, description});
  }
  const auto by_name = [](const PortChoice& a, const PortChoice& b) { return a.name < b.name; };
  std::sort(stable.begin(), stable.end(), by_name);
  std::sort(own.begin(), own.end(), by_name);
  std::vector<PortChoice> choices;
  // A name found in both groups is kept where it comes first, among the stable names.
  std::set<std::string> seen;
  for (auto* group : {&stable, &own})
    for (auto& choice : *group)
      if (seen.insert(choice.name).second) choices.push_back(std::move(choice));
  return choices;
}

}  // namespace qm::station_ui
