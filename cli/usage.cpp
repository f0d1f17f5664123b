/*
 * Prints a fixed synopsis of four commands to stderr and returns 2, the status UsageError also
 * returns.
 */
#include <cstdio>

#include "cli/commands.h"

namespace qm::cli {

int Usage() {
  std::fputs(
      "usage: qm5786cli image FILE [--output OUT]\n"
      "       qm5786cli ports\n"
      "       qm5786cli write --port PORT FILE\n"
      "       qm5786cli mac --port PORT [--yes] XX:XX:XX\n",
      stderr);
  return 2;
}

}  // namespace qm::cli
