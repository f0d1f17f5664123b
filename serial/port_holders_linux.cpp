/*
 * Finds who has a device open by walking the numeric folders under the /proc root and looking at
 * each process's open descriptors. Device numbers are compared, not paths, so another node or link
 * to the same device still matches. A matching process is reported with its command name unless it
 * also has the master of that pseudo-terminal.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "serial/port_holders_posix.h"
#include "serial/terminal_rule.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// The pseudo-terminal number of a master descriptor (its fdinfo's tty-index), or -1.
long long MasterIndex(const fs::path& process_dir, const std::string& fd) {
  std::ifstream info(process_dir / "fdinfo" / fd);
  for (std::string line; std::getline(info, line);)
    if (line.rfind("tty-index:", 0) == 0) return std::atoll(line.c_str() + 10);
  return -1;
}

std::string ProgramOf(const fs::path& process_dir) {
  std::ifstream comm(process_dir / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<PortHolder> PortHolders(const std::string& proc, dev_t device, bool& hidden,
                                    int own_fd) {
  const bool pty = IsPtyMajor(major(device));
  // Each major covers 256 terminals: major 137, minor 4 gives 1 * 256 + 4 = 260, the number a
  // master's tty-index shows.
  const long long pty_index =
      pty ? static_cast<long long>(major(device) - kPtyFirstMajor) * 256 + minor(device) : -1;
  const std::string self = std::to_string(::getpid());
  const std::string own = std::to_string(own_fd);
  std::vector<PortHolder> holders;
  hidden = false;
  std::error_code listing;
  for (const auto& entry : fs::directory_iterator(proc, listing)) {
    const fs::path dir = entry.path();
    const std::string pid = dir.filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    fs::directory_iterator fds(dir / "fd", ec);
    if (ec) {  // a process that ended since the listing is no matter
      hidden = hidden || ec == std::errc::permission_denied;
      continue;
    }
    // The verdict waits for the whole descriptor list, since the master may come after the slave.
    bool holds = false, other_end = false;
    for (const auto& fd : fds) {
      const std::string number = fd.path().filename().string();
      if (pid == self && number == own) continue;
      struct stat st {};
      // stat follows the descriptor's link; one closed since the listing fails here and is
      // skipped.
      if (::stat(fd.path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
      if (st.st_rdev == device) holds = true;
      if (pty && MasterIndex(dir, number) == pty_index) other_end = true;
    }
    if (holds && !other_end) holders.push_back({std::atoi(pid.c_str()), ProgramOf(dir)});
  }
  return holders;
}

}  // namespace qm
