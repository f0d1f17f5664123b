// Port access for a job: open, set up, drain, probe. The port is held only during a job.
// These routines show nothing; their results say what happened.
#pragma once

#include <chrono>
#include <string>

#include "serial/cancel.h"
#include "serial/port.h"

namespace qm {

// Opens the named port with the opener, then raises DTR and RTS. Without a port when it cannot
// be used (the operator is told "<name>は使用できません。"); its error then always has a kind.
OpenedPort OpenComPort(const std::string& name, const PortOpener& opener);

// Raises DTR, then RTS.
void SetDtrRts(Port& port);

// Applies 8N1, raw mode, no flow control, bit_rate and the read time-outs (interval 500 ms
// unless given, 10 ms per byte, read_total_constant_ms), then raises DTR and RTS again.
void InitComPort(Port& port, int bit_rate, int read_total_constant_ms,
                 std::chrono::microseconds interval = ReadTimeouts{}.interval);

// How long `bytes` bytes of 8N1 (10 bits each) take at bit_rate, rounded up to whole
// microseconds.
std::chrono::microseconds ByteTimes(int bytes, int bit_rate);

// How the drain ended.
enum class DrainOutcome {
  Quiet,      // a single-byte read returned nothing: the line is clean
  Cancelled,  // cancel was requested
  Flooded,    // data came without a break for kDrainLimit: not a device in boot mode
};

// A device in boot mode never talks unprompted; a line that talks this long is the wrong port.
inline constexpr std::chrono::seconds kDrainLimit{5};

// Reads and discards single bytes until a read returns none (so at least 10 + constant ms).
// Before each read it looks at cancel; after each read that returned a byte it gives up once
// kDrainLimit has passed (on the port's clock) since the drain began.
DrainOutcome PurgeReceive(Port& port, const CancelToken& cancel);

// True when the named port can be opened as OpenComPort opens it. Closes it again at once and
// leaves DTR and RTS alone.
bool ProbePort(const std::string& name, const PortOpener& opener);

}  // namespace qm
