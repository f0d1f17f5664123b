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

void InitComPort(Port& port, int bit_rate, int read_total_constant_ms) {
  ReadTimeouts timeouts;
  timeouts.constant = std::chrono::milliseconds(read_total_constant_ms);
  port.Configure(bit_rate, timeouts);
  SetDtrRts(port);
}

DrainOutcome PurgeReceive(Port& port, const CancelToken& cancel) {
  const auto start = port.Now();
  std::array<std::uint8_t, 1> byte{};
  for (;;) {
    if (cancel.Requested()) return DrainOutcome::Cancelled;
    if (port.Read(byte) == 0) return DrainOutcome::Quiet;
    if (port.Now() - start >= kDrainLimit) return DrainOutcome::Flooded;
  }
}

bool ProbePort(const std::string& name, const PortOpener& opener) {
  return static_cast<bool>(opener(name));
}

}  // namespace qm
