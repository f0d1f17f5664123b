#include <io.h>
#include <windows.h>

#include "cli/terminal.h"
#include "serial/platform_port.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && _isatty(_fileno(stream)) != 0;
}

namespace {
CancelToken g_cancel;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_cancel.Requested()) return FALSE;  // a second one ends the program; Windows frees the port
  g_cancel.Request();
  return TRUE;
}
}  // namespace

SignalledJob CancelOnSignals() {
  SetConsoleCtrlHandler(OnControl, TRUE);
  return {g_cancel, OpenPlatformPort};
}

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);  // the operator texts are UTF-8
  SetConsoleCP(CP_UTF8);
}

}  // namespace qm::cli
