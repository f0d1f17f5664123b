#include <cstdio>

#include "boot/mac_suffix.h"
#include "cli/commands.h"
#include "cli/mac_steps.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "job/jobs.h"

namespace qm::cli {

JobReport RunMacSteps(const MacSteps& steps, const std::string& port, const JobContext& job,
                      std::optional<MacSuffix>& mac) {
  mac = steps.choose(port, job.feedback);
  if (!mac) return {};
  JobReport report = RunMacJob(*mac, port, job);
  if (steps.finished) steps.finished(port, *mac, report);
  return report;
}

int MacCommand(const MacArgs& args) {
  const bool interactive = IsTerminal(stdin);
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), interactive ? stdin : nullptr, args.yes);
  const std::optional<MacSuffix> typed = ParseMacArgument(args.mac);
  if (!typed) {
    feedback.ShowMessage(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
    return 2;
  }
  if (!args.yes && !interactive) {
    std::fprintf(stderr, "%s\n", std::string(text::kMacNeedsConfirmation).c_str());
    return 2;
  }
  if (args.ports.size() != 1) {
    std::fprintf(stderr, "%s\n", std::string(text::kCliSeveralPortsLater).c_str());
    return 2;
  }
  const MacSteps steps{[&typed](const std::string&, Feedback&) { return typed; }, {}};
  const SignalledJob job = CancelOnSignals();
  std::optional<MacSuffix> mac;
  const JobReport report =
      RunMacSteps(steps, args.ports.front(), {job.open_port, job.cancel, feedback}, mac);
  return report.result == JobResult::Done ? 0 : 1;
}

}  // namespace qm::cli
