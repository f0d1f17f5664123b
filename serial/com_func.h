// Port access for a job: open, set up, drain. The port is held only during a job.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "feedback/feedback.h"
#include "serial/port.h"

namespace qm {

// Opens the named port for reading and writing, exclusively, only if it exists and is a
// terminal, then raises DTR and RTS. On failure shows the warning "<name>は使用できません。"
// (OK) and returns an empty handle.
ComHandle OpenComPort(const std::string& name, Feedback& feedback);

// Raises DTR, then RTS.
void SetDtrRts(Port& port);

// Applies 8N1, raw mode, no flow control, bit_rate and the read time-outs (interval 500 ms,
// 10 ms per byte, read_total_constant_ms), then raises DTR and RTS again.
void InitComPort(Port& port, int bit_rate, int read_total_constant_ms);

// How the drain ended.
enum class DrainOutcome {
  Quiet,      // a single-byte read returned nothing: the line is clean
  Cancelled,  // cancel was requested
  Flooded,    // data came without a break for kDrainLimit: not a device in boot mode
};

// A device in boot mode never talks unprompted; a line that talks this long is the wrong port.
inline constexpr std::chrono::seconds kDrainLimit{5};

// Shows the hourglass, pumps events once, then reads and discards single bytes until a read
// returns none (so at least 10 + constant ms), and restores the cursor. Before each read it
// looks at `cancel`; after each read that returned a byte it pumps events, and gives up once
// kDrainLimit has passed (on the port's clock) since the drain began.
DrainOutcome PurgeReceive(Port& port, Feedback& feedback, const std::atomic<bool>& cancel);

// Replaces how OpenComPort and ProbePort open a port by name (an empty function restores the
// platform's). For tests and the in-process virtual device.
using PortOpener = std::function<ComHandle(const std::string& name)>;
void SetPortOpener(PortOpener opener);

// True when the named port can be opened as OpenComPort opens it. Closes it again at once;
// shows nothing and leaves DTR and RTS alone.
bool ProbePort(const std::string& name);

}  // namespace qm
