// Bit rates and the POSIX terminal speeds that stand for them: the one table the port and the
// simulator's pseudo-terminal both read.
#pragma once

#include <termios.h>

namespace qm {

// The terminal speed for a rate in bit/s; B0 for a rate not in the table (a rate without a B
// constant of its own is set exactly through line_speed.h).
speed_t TerminalSpeed(int bit_rate);

// The rate in bit/s of a terminal speed; 0 for a speed not in the table.
int BitRateOfSpeed(speed_t speed);

}  // namespace qm
