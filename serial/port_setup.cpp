/*
 * Keeps no state between calls: OpenComPort passes ownership of the port to its caller,
 * InitComPort sets the time-outs, and PurgeReceive's reads then end by them.
 */
#include "serial/port_setup.h"

#include <array>

namespace qm {

OpenedPort OpenComPort(const std::string& name, const PortOpener& opener) {
  OpenedPort opened = opener(name);
  if (opened) {
    SetDtrRts(*opened);
    return opened;
  }
  if (!opened.error) opened.error.kind = PortErrorKind::Other;
  return opened;
}

void SetDtrRts(Port& port) {
  port.SetDtrRts();
}

void InitComPort(Port& port, int bit_rate, int read_total_constant_ms,
                 std::chrono::microseconds interval) {
  ReadTimeouts timeouts;
  timeouts.interval = interval;
  timeouts.constant = std::chrono::milliseconds(read_total_constant_ms);
  port.Configure(bit_rate, timeouts);
  SetDtrRts(port);
}

std::chrono::microseconds ByteTimes(int bytes, int bit_rate) {
  constexpr long long kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
  const long long bit_us = static_cast<long long>(bytes) * kBitsPerByte * 1'000'000;
  // Rounds up: 1 byte at 115,200 bit/s is 86.8 us, so 87; bit_rate must be above 0.
  return std::chrono::microseconds((bit_us + bit_rate - 1) / bit_rate);
}

DrainOutcome PurgeReceive(Port& port, const CancelToken& cancel) {
  const auto start = port.Now();
  std::array<std::uint8_t, 1> byte{};
  for (;;) {
    if (cancel.Requested()) return DrainOutcome::Cancelled;
    if (port.Read(byte) == 0) return DrainOutcome::Quiet;
    // Tested only after a byte, so silence ends as Quiet however late.
    if (port.Now() - start >= kDrainLimit) return DrainOutcome::Flooded;
  }
}

bool ProbePort(const std::string& name, const PortOpener& opener) {
  // The temporary result dies with this statement, and its PortPtr closes the port.
  return static_cast<bool>(opener(name));
}

}  // namespace qm
