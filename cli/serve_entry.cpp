// The module's one exported function (cli/serve_module.h). Nothing thrown leaves the module:
// qm5786cli carries a C++ runtime of its own.
#include <cstdio>
#include <exception>

#include "cli/line_server.h"
#include "cli/serve_module.h"

extern "C" __attribute__((visibility("default"))) int qm5786_serve_ledger(
    qm::ledger::Ledger& ledger, const qm::cli::ServeArgs& args,
    const qm::CancelToken& cancel) noexcept {
  try {
    return qm::cli::ServeLedger(ledger, args, cancel);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm5786cli: ledger serve: %s\n", e.what());
    return 1;
  }
}
