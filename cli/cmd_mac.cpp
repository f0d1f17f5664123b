#include <algorithm>
#include <cstdio>
#include <vector>

#include "boot/mac_suffix.h"
#include "boot/user_boot_image.h"
#include "cli/commands.h"
#include "cli/mac_steps.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "job/jobs.h"

namespace qm::cli {

PortResult RunMacSteps(const MacSteps& steps, const PortRun& run) {
  PortResult result;
  result.mac = steps.choose(run.port, run.job.feedback);
  if (!result.mac) {  // the job never starts: nothing is written
    run.Started("mac", std::nullopt, std::nullopt);
    return result;
  }
  const UserBootImage image = UserBootImageWithMac(*result.mac);
  run.Started("mac", std::nullopt, image);
  result.report = RunMacJob(*result.mac, run.port, run.job);
  if (steps.finished) steps.finished(run.port, *result.mac, result.report);
  return result;
}

int MacCommand(const MacArgs& args) {
  const bool interactive = IsTerminal(stdin);
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), interactive ? stdin : nullptr, args.yes);
  std::vector<MacSuffix> typed;  // one per port: no two devices get one MAC
  for (const std::string& text : args.macs) {
    const std::optional<MacSuffix> mac = ParseMacArgument(text);
    if (!mac) {
      feedback.ShowMessage(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
      return 2;
    }
    if (std::find(typed.begin(), typed.end(), *mac) != typed.end()) {
      std::fprintf(stderr, "%s: %s%s\n", std::string(text::kCliName).c_str(),
                   FormatMacAddress(*mac).c_str(),
                   std::string(text::kCliMacRepeatedSuffix).c_str());
      return 2;
    }
    typed.push_back(*mac);
  }
  if (!args.yes && !interactive) {
    std::fprintf(stderr, "%s\n", std::string(text::kMacNeedsConfirmation).c_str());
    return 2;
  }
  // Several ports: one question for all of them, before any job starts.
  if (args.ports.size() > 1 && !args.yes &&
      feedback.ShowMessage(text::kMacConfirm, MsgKind::Confirmation, MsgButtons::OkCancel) !=
          MsgResult::Ok)
    return 1;
  const MacSteps steps{[&](const std::string& port, Feedback&) -> std::optional<MacSuffix> {
                         const auto it = std::find(args.ports.begin(), args.ports.end(), port);
                         return typed.at(static_cast<std::size_t>(it - args.ports.begin()));
                       },
                       {}};
  const RunOptions options{
      .json = args.json, .answers = interactive ? stdin : nullptr, .assume_yes = args.yes};
  return RunOnPorts(args.ports, options,
                    [&steps](const PortRun& run) { return RunMacSteps(steps, run); });
}

}  // namespace qm::cli
