#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "job/jobs.h"

namespace qm::cli {

int WriteCommand(const Args& args) {
  std::string port, file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      port = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && file.empty()) {
      file = args[i];
    } else {
      return Usage();
    }
  }
  if (port.empty() || file.empty()) return Usage();

  ConsoleFeedback feedback(stderr, IsTerminal(stderr), nullptr, false);
  const SignalledJob job = CancelOnSignals();
  return RunWriteJob(file, port, {job.open_port, job.cancel, feedback}) == JobResult::Done ? 0 : 1;
}

}  // namespace qm::cli
