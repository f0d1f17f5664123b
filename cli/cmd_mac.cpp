#include <array>
#include <cstdio>

#include "boot/mac_suffix.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "job/jobs.h"

namespace qm::cli {

int MacCommand(const MacArgs& args) {
  const std::string& port = args.port;
  const std::string& text = args.mac;
  const bool yes = args.yes;

  const bool interactive = IsTerminal(stdin);
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), interactive ? stdin : nullptr, yes);
  const std::optional<MacSuffix> mac = ParseMacArgument(text);
  if (!mac) {
    feedback.ShowMessage(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
    return 2;
  }
  if (!yes && !interactive) {
    std::fprintf(stderr, "%s\n", std::string(text::kMacNeedsConfirmation).c_str());
    return 2;
  }
  const SignalledJob job = CancelOnSignals();
  return RunMacJob(*mac, port, {job.open_port, job.cancel, feedback}) == JobResult::Done ? 0 : 1;
}

}  // namespace qm::cli
