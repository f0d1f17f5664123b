// Why a port failed: a kind the front ends can act on, and the system's own code.
#pragma once

#include <string>

#include "serial/terminal_rule.h"

namespace qm {

enum class PortErrorKind {
  None,
  NotFound,          // no such port: a missing path or a COM name nothing answers to
  NotATerminal,      // it exists, but it is a file, another device or someone's own terminal
  PermissionDenied,  // this user may not open it
  Busy,              // another process holds it
  Gone,              // the line vanished while open (the adapter was pulled)
  RateRefused,       // the port does not take a bit rate: setting it failed, or it reads back
                     // another (`code`: the system's code of the failure, 0 for another rate)
  Other,             // any other failure; `code` says which
};

struct PortError {
  PortErrorKind kind = PortErrorKind::None;
  int code = 0;         // errno on POSIX, GetLastError() on Windows; 0 when none applies
  int pid = 0;          // Busy: the holder's process ID where it can be seen, else 0
  std::string program;  // Busy: the holder's program name where it can be seen, else empty
  // NotATerminal: what the name is instead, by the terminal rule (JudgeTerminal); NotALine
  // where the platform tells no more.
  TerminalVerdict instead = TerminalVerdict::NotALine;
  // RateRefused: the rate asked for, and the one the port reads back (0 when it did not tell).
  int asked_rate = 0;
  int read_rate = 0;

  PortError() = default;
  PortError(PortErrorKind kind_, int code_ = 0) : kind(kind_), code(code_) {}  // NOLINT

  explicit operator bool() const { return kind != PortErrorKind::None; }
  friend bool operator==(const PortError&, const PortError&) = default;
};

}  // namespace qm
