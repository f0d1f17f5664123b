/*
 * Gets and sets the speed through termios2, whose speed fields hold plain numbers.
 */
#include "serial/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace qm {

int SetLineSpeed(int fd, int bit_rate) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  // Input speed bits sit IBSHIFT above the output ones; leftover bits would turn BOTHER into a B
  // constant.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(bit_rate);
  tio.c_ospeed = static_cast<speed_t>(bit_rate);
  return ::ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno;
}

int LineSpeed(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return static_cast<int>(tio.c_ospeed);
}

}  // namespace qm
