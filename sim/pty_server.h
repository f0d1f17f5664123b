// Serves a virtual Device on a new pseudo-terminal, one host session after another.
//
// The server keeps the terminal's slave side open itself. That lets it undo what a host that
// went away left on the line (its exclusive flag, TIOCEXCL, which only a descriptor opened
// before the flag was set can clear; its line settings; replies it never read), so a host
// killed in the middle of a job never leaves the port locked for the next one. Hosts coming
// and going are seen through inotify on the terminal's node (Linux): every open and every
// last close of an opened file there is an event, in order, so a host closing and another
// opening at once are two events, never a missed hang-up. When the last host closes after it
// sent anything, the session ends: dumps, transcript and wire report are written, and the
// device powers up again.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "sim/faults.h"

namespace qm::sim {

struct ServerOptions {
  Faults faults;
  bool pace = true;           // both directions at the line's rate (10 bits a byte)
  std::string link;           // extra symbolic link to the terminal, if not empty (see PlaceLink)
  bool announce = true;       // link in the per-user folder that the port listing reads
  bool once = false;          // stop after the first session
  std::string dump_user_mat;  // written when a session ends, if not empty
  std::string dump_user_boot_mat;
  std::string transcript;
  std::string wire_report;  // the session's bytes at each rate and device time (wire_report.h)
  std::optional<std::chrono::milliseconds> program_time;  // one record's; the device's own if empty
};

// Runs until stop becomes true (or after one session with once). Calls on_terminal with the
// terminal's path when it is ready, and again with a new path after a hang-up; on_warning
// with a line for the operator when something is amiss but serving goes on. Returns 0, or 1
// with error set when no pseudo-terminal could be made or the link was refused.
int RunServer(const ServerOptions& options, const std::atomic<bool>& stop,
              const std::function<void(const std::string&)>& on_terminal,
              const std::function<void(const std::string&)>& on_warning, std::string& error);

// Makes `link` a symbolic link to `target`, a terminal, but only where nothing stands or where
// a symbolic link of this user to a pseudo-terminal (/dev/pts/N) that no longer exists stands:
// an earlier link of ours left by a device that was killed. A link to a terminal that still
// exists is in use by a running device and is refused, unless it points at `replaces` (this
// device's own previous terminal). Anything else is left alone and refused: returns false
// with the reason in error.
bool PlaceLink(const std::string& link, const std::string& target, std::string& error,
               const std::string& replaces = {});

// Removes `link` if it is still a symbolic link of this user to `target`.
void RemoveLinkIfOurs(const std::string& link, const std::string& target);

}  // namespace qm::sim
