// A terminal's bit rate, set and read exactly as the kernel keeps it (termios2), for rates
// that have no B constant too. Linux; kept apart from <termios.h>, whose struct termios the
// kernel's header would clash with.
#pragma once

namespace qm {

// Sets both speeds of the terminal `fd` to bit_rate exactly (BOTHER), every other setting as
// it is. Returns 0, or the errno of the failure.
int SetLineSpeed(int fd, int bit_rate);

// The terminal's output speed in bit/s as the kernel keeps it, whether it was set by a B
// constant or exactly; 0 when it cannot be read.
int LineSpeed(int fd);

}  // namespace qm
