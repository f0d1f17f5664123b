#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "job/jobs.h"

namespace qm::cli {

int WriteCommand(const WriteArgs& args) {
  if (args.ports.size() != 1) {
    std::fprintf(stderr, "%s\n", std::string(text::kCliSeveralPortsLater).c_str());
    return 2;
  }
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), nullptr, false);
  const SignalledJob job = CancelOnSignals();
  const JobReport report =
      RunWriteJob(args.file, args.ports.front(), {job.open_port, job.cancel, feedback});
  return report.result == JobResult::Done ? 0 : 1;
}

}  // namespace qm::cli
