/*
 * Finds running virtual devices through the symbolic links they keep in a per-user folder. The
 * folder's owner and mode are checked before its links are read, and each link counts only while
 * the process numbered in its name still runs the device program. Link names are built and parsed
 * with the same prefix, so both sides must change together.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "serial/virtual_ports.h"

namespace qm {

namespace {

constexpr std::string_view kAnnouncementPrefix = "qm5786sim-";
// Linux cuts comm to 15 characters; a longer program name here would never match.
constexpr std::string_view kDeviceProgram = "qm5786sim";

bool IsPrivateFolder(const std::string& dir) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place is refused.
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when the announcement's process still runs the virtual device. Where /proc is missing,
// a live process is taken as the device.
bool AnnouncerRuns(std::string_view name) {
  if (name.substr(0, kAnnouncementPrefix.size()) != kAnnouncementPrefix) return false;
  name.remove_prefix(kAnnouncementPrefix.size());
  int pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The rest of the name must be one positive number: 42 passes, 42x and 0 do not. kill would take
  // zero or a negative number as a process group.
  if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return false;
  // Signal 0 only tests for existence; EPERM means the process exists under another user.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string program;
  if (!comm) return !std::filesystem::is_directory("/proc");
  std::getline(comm, program);
  // A process number can be reused, so the program name must match too.
  return program == kDeviceProgram;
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
  // An existing entry is accepted here because the check below decides whether it will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(dir);
}

std::string VirtualPortAnnouncement(int pid) {
  return VirtualPortDir() + "/" + std::string(kAnnouncementPrefix) + std::to_string(pid);
}

std::vector<std::string> AnnouncedPorts() {
  std::vector<std::string> ports;
  std::string dir = VirtualPortDir();
  if (!IsPrivateFolder(dir)) return ports;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code link_ec;
    auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    // read_symlink gives the target as stored, so a relative one would wrongly be resolved from
    // the working directory.
    if (!link_ec && target.is_absolute() && AnnouncerRuns(entry.path().filename().string()))
      ports.push_back(target.string());
  }
  return ports;
}

}  // namespace qm
