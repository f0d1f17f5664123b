/*
 * Compares what two names lead to by stat's numbers.
 */
#include <sys/stat.h>

#include "serial/same_device.h"

namespace qm {

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Two nodes of one character device differ in inode but share st_rdev.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qm
