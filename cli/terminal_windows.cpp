#include <io.h>
#include <windows.h>

#include "boot/cancel_flag.h"
#include "cli/terminal.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && _isatty(_fileno(stream)) != 0;
}

namespace {
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (CancelFlag.load()) return FALSE;  // a second one ends the program; Windows frees the port
  CancelFlag.store(true);
  return TRUE;
}
}  // namespace

void CancelOnSignals() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);  // the operator texts are UTF-8
  SetConsoleCP(CP_UTF8);
}

}  // namespace qm::cli
