#include <signal.h>
#include <unistd.h>

#include "boot/cancel_flag.h"
#include "cli/terminal.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && isatty(fileno(stream)) == 1;
}

namespace {
void OnInterrupt(int) {
  CancelFlag.store(true);
}
}  // namespace

void PrepareConsole() {}

void CancelOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a blocked poll wakes up and re-checks
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace qm::cli
