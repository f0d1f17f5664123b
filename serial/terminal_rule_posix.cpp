/*
 * Recognises a pseudo-terminal slave by its device number, or by its name once the node is gone.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>

#include "serial/terminal_rule.h"

namespace qm {

bool IsPseudoTerminal(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return S_ISCHR(st.st_mode) && IsPtyMajor(major(st.st_rdev));
  // Another failure, such as a denied folder, does not show that the terminal has gone.
  if (errno != ENOENT || !name.starts_with(kPtySlaveFolder)) return false;
  const std::string_view number = std::string_view(name).substr(kPtySlaveFolder.size());
  return !number.empty() &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace qm
