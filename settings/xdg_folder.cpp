/*
 * Picks a base folder from the environment, falling back to one under HOME; an empty HOME counts
 * as unset and gives an empty path.
 */
#include "settings/xdg_folder.h"

#include <cstdlib>

namespace qm::settings {

std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& under_home) {
  const char* value = std::getenv(variable);
  std::filesystem::path folder = value ? value : "";
  if (!folder.empty() && folder.is_absolute()) return folder;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / under_home;
}

}  // namespace qm::settings
