#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "job/jobs.h"

namespace qm::cli {

int WriteCommand(const WriteArgs& args) {
  const std::string& port = args.port;
  const std::string& file = args.file;
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), nullptr, false);
  const SignalledJob job = CancelOnSignals();
  return RunWriteJob(file, port, {job.open_port, job.cancel, feedback}) == JobResult::Done ? 0 : 1;
}

}  // namespace qm::cli
