#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "serial/virtual_ports.h"

namespace qm {

namespace {
bool IsPrivateFolder(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
}  // namespace

std::string VirtualPortDir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    std::error_code ec;
    if (std::filesystem::is_directory(xdg, ec)) return std::string(xdg) + "/qm5786";
  }
  return "/tmp/qm5786-" + std::to_string(::getuid());
}

bool EnsureVirtualPortDir() {
  std::string dir = VirtualPortDir();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(dir);
}

std::vector<std::string> AnnouncedPorts() {
  std::vector<std::string> ports;
  std::string dir = VirtualPortDir();
  if (!IsPrivateFolder(dir)) return ports;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code link_ec;
    auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    if (!link_ec && target.is_absolute()) ports.push_back(target.string());
  }
  return ports;
}

}  // namespace qm
