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

void PurgeReceive(Port& port, Feedback& feedback) {
  Cursor saved = feedback.GetCursor();
  feedback.SetCursor(Cursor::HourGlass);
  feedback.ProcessEvents();
  std::array<std::uint8_t, 1> byte{};
  while (port.Read(byte) != 0) {
  }
  feedback.SetCursor(saved);
}

bool ProbePort(const std::string& name) {
  return OpenByName(name) != nullptr;
}

}  // namespace qm
