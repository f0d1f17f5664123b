/*
 * Translates both ways by walking one constant table, so the two functions cannot disagree; a rate
 * is known only if listed, and 500000 only where the platform defines B500000.
 */
#include "serial/termios_speed.h"

#include <utility>

namespace qm {

namespace {

constexpr std::pair<int, speed_t> kSpeeds[] = {
    {1200, B1200},     {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B500000
    {500000, B500000},
#endif
};

}  // namespace

speed_t TerminalSpeed(int bit_rate) {
  for (const auto& [rate, speed] : kSpeeds)
    if (rate == bit_rate) return speed;
  return B0;
}

int BitRateOfSpeed(speed_t speed) {
  for (const auto& [rate, listed] : kSpeeds)
    if (listed == speed) return rate;
  return 0;
}

}  // namespace qm
