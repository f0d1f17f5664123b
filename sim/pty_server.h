// Serves a virtual Device on a new pseudo-terminal, one host session after another.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sim/faults.h"

namespace qm::sim {

struct ServerOptions {
  Faults faults;
  bool pace = true;           // both directions at 9,600 bit/s (10 bits a byte)
  std::string link;           // extra symbolic link to the terminal, if not empty
  bool announce = true;       // link in the per-user folder that the port listing reads
  bool once = false;          // stop after the first session
  std::string dump_user_mat;  // written when a session ends, if not empty
  std::string dump_user_boot_mat;
  std::string transcript;
};

// Runs until stop becomes true (or after one session with once). Calls on_terminal with the
// terminal's path when it is ready, and again with a new path after a hang-up. Returns 0, or
// 1 when no pseudo-terminal could be made.
int RunServer(const ServerOptions& options, const std::atomic<bool>& stop,
              const std::function<void(const std::string&)>& on_terminal);

}  // namespace qm::sim
