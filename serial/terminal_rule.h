// Which names may be taken for a serial port: a character device of the tty subsystem that is
// a line of its own. Not /dev/tty, the console or /dev/ptmx, not a virtual console
// (/dev/tty0 to /dev/tty63), not some session's controlling terminal (a login, a terminal
// window), nor any other kind of device or file. A symbolic
// link is judged by what it points at. The port opener applies this rule before it opens
// anything; the set-up checks explain it.
#pragma once

#include <string>
#include <string_view>

#include "serial/system_roots.h"

namespace qm {

enum class TerminalVerdict {
  Line,                 // may be opened as a port
  Missing,              // no such file (or a link to nothing)
  NotALine,             // a file, a folder or a device that is not a terminal line of its own
  ControllingTerminal,  // the terminal of a login or a terminal window
  VirtualConsole,       // /dev/tty0 to /dev/tty63: this machine's own screen and keyboard
};

// Judges the name by looking only (stat, sysfs under roots.sys, /proc under roots.proc).
TerminalVerdict JudgeTerminal(const std::string& name, const SystemRoots& roots = {});

// Unix98 pseudo-terminal slaves have majors 136 to 143 and no entry under /sys/dev/char.
inline constexpr unsigned kPtyFirstMajor = 136;
inline constexpr unsigned kPtyLastMajor = 143;
inline constexpr bool IsPtyMajor(unsigned device_major) {
  return device_major >= kPtyFirstMajor && device_major <= kPtyLastMajor;
}

// Their nodes are /dev/pts/N.
inline constexpr std::string_view kPtySlaveFolder = "/dev/pts/";

// True for a Unix98 pseudo-terminal slave (what qm5786sim offers): a character device with one
// of their majors, or, where nothing is there any more, a name of theirs (a link's target that
// went with its terminal).
bool IsPseudoTerminal(const std::string& name);

}  // namespace qm
