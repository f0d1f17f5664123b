/*
 * Opens, sets up and drains serial ports. OpenComPort and ProbePort both go through OpenByName, so
 * an opener stored by SetPortOpener serves both until an empty one brings the platform's back.
 * PurgeReceive relies on the time-outs InitComPort configured, because only a read that times out
 * ends it as Quiet.
 */
#include "serial/com_func.h"

#include <array>

#include "feedback/texts.h"
#include "serial/platform_port.h"

namespace qm {

namespace {
PortOpener& Opener() {
  static PortOpener opener;
  return opener;
}

ComHandle OpenByName(const std::string& name) {
  return Opener() ? Opener()(name) : OpenPlatformPort(name);
}
}  // namespace

void SetPortOpener(PortOpener opener) {
  Opener() = std::move(opener);
}

ComHandle OpenComPort(const std::string& name, Feedback& feedback) {
  ComHandle port = OpenByName(name);
  if (!port) {
    feedback.ShowMessage(name + std::string(text::kPortNotUsableSuffix), MsgKind::Warning,
                         MsgButtons::Ok);
    return nullptr;
  }
  SetDtrRts(*port);
  return port;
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

DrainOutcome PurgeReceive(Port& port, Feedback& feedback, const std::atomic<bool>& cancel) {
  Cursor saved = feedback.GetCursor();
  feedback.SetCursor(Cursor::HourGlass);
  feedback.ProcessEvents();
  const auto start = port.Now();
  std::array<std::uint8_t, 1> byte{};
  DrainOutcome outcome = DrainOutcome::Quiet;
  for (;;) {
    // A read under way is not interrupted: with a constant of 1000 ms, a request may wait 10 +
    // 1000 ms to be seen.
    if (cancel.load()) {
      outcome = DrainOutcome::Cancelled;
      break;
    }
    if (port.Read(byte) == 0) break;
    // Tested only after a byte arrived, so a silent read that ends past the limit still counts as
    // Quiet.
    if (port.Now() - start >= kDrainLimit) {
      outcome = DrainOutcome::Flooded;
      break;
    }
    feedback.ProcessEvents();
  }
  feedback.SetCursor(saved);
  return outcome;
}

bool ProbePort(const std::string& name) {
  return OpenByName(name) != nullptr;
}

}  // namespace qm
