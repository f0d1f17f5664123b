#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>

#include "cli/terminal.h"
#include "serial/platform_port.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && _isatty(_fileno(stream)) != 0;
}

std::size_t TerminalColumns(std::FILE* stream) {
  if (!IsTerminal(stream)) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetConsoleScreenBufferInfo(handle, &info) && info.srWindow.Right >= info.srWindow.Left)
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  return 80;
}

namespace {
// Each job's cancel request. The handler runs on a thread of its own.
std::array<CancelToken, kMaxJobs> g_cancel;
std::atomic<bool> g_cancelled{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // A second one ends the program; Windows frees every port.
  if (g_cancelled.exchange(true)) return FALSE;
  for (CancelToken& cancel : g_cancel) cancel.Request();
  return TRUE;
}
}  // namespace

SignalledJob CancelOnSignals(std::size_t job) {
  static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;  // once
  (void)installed;
  return {g_cancel.at(job), OpenPlatformPort};
}

void CancelEveryJob() {
  for (CancelToken& cancel : g_cancel) cancel.Request();
}

void BlockCancelSignals() {}  // the console's handler has a thread of its own

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);  // the operator texts are UTF-8
  SetConsoleCP(CP_UTF8);
}

}  // namespace qm::cli
