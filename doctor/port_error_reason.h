// The reason line after a job's port warning, from the error the port itself gave (no second
// look at the port: `qm5786cli doctor` is the deeper check).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doctor/doctor.h"
#include "serial/port_error.h"

namespace qm {

// The failed check that the error stands for: its cause and fix in the doctor's words (the
// holder's name and PID for a held port where the error carries them, the system's code and
// text for an error of no other kind). nullopt for no error.
std::optional<Check> CheckOfPortError(const std::string& port, const PortError& error);

// What a name is that the terminal rule refuses (verdict not Line, not Missing), in the words
// of the check "exists and is a serial line": the same for a job's reason line and the doctor.
std::string_view FoundInsteadOfALine(TerminalVerdict verdict);

// The failed check behind a port that opened but never fell quiet within the drain's bound
// (kDrainLimit): no device in boot mode talks unprompted, so most likely the wrong port.
Check CheckOfChatteringPort(const std::string& port);

}  // namespace qm
