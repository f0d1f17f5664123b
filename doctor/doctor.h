// The serial set-up checks of `qm5786cli doctor`: for a port, that it exists and is a serial
// line, that this user may open it, that no other program holds it, that ModemManager leaves
// it alone; for the machine, that brltty takes no adapter and that the window font is
// installed. Each check looks only: nothing is ever sent to a port, nor is any port set up.
// On Windows a port is opened once and closed at once (nothing else tells a held port); the
// machine-wide checks do not apply there.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/system_roots.h"

namespace qm {

struct Check {
  std::string subject;  // the port; empty for a machine-wide check
  std::string what;     // what was checked, said as the good case
  bool passed = false;
  std::string found;  // what was found: on a pass a note (may be empty), on a failure the cause
  std::string fix;    // on a failure: what to do, in one line
  bool stops_opening = false;  // a failure here keeps the port from opening
};

// Who runs the checks: the user and the groups of this login. Defaults to the running process.
struct Identity {
  unsigned uid = 0;
  std::vector<unsigned> groups;  // the groups of this login (effective and supplementary)
  std::string user;              // the login name
};
Identity CurrentIdentity();

struct DoctorSetting {
  SystemRoots roots;
  Identity who = CurrentIdentity();
};

// The checks of one port, in order. When the port is missing or not a serial line, that
// check is the only one.
std::vector<Check> CheckPort(const std::string& port, const DoctorSetting& setting);

// The checks that concern the machine rather than a port.
std::vector<Check> CheckMachine(const DoctorSetting& setting);

// Why the port cannot be opened, when the checks find it: the first failed check that keeps
// a port from opening.
std::optional<Check> WhyPortDoesNotOpen(const std::string& port, const DoctorSetting& setting = {});

// The doctor's lines for a check: "ok    <subject>: <what>" with its note in brackets, or
// "FAIL  <subject>: <what>", then the cause and "fix: <fix>" on lines of their own.
std::string DoctorLines(const Check& check);

// The one line that follows a job's port warning: "reason: <cause>; fix: <fix>".
std::string PortAdviceLine(const Check& check);

// For the platform files: the text with each "{key}" replaced by its value.
std::string FillText(std::string_view text,
                     std::initializer_list<std::pair<std::string_view, std::string>> values);

}  // namespace qm
