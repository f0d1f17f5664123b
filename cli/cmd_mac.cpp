#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "boot/mac_suffix.h"
#include "boot/user_boot_image.h"
#include "cli/commands.h"
#include "cli/port_jobs.h"
#include "cli/signal_limits.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "job/jobs.h"
#include "ledger/ledger_texts.h"
#include "ledger/mac_ledger.h"
#include "ledger/open_ledger.h"

namespace qm::cli {

namespace {

// The ledger the MAC jobs record in: none with --no-ledger, and none when the build has no
// ledger and none was asked for. Exit status in `refused` when the command must stop here.
std::unique_ptr<ledger::Ledger> OpenMacLedger(const MacArgs& args, std::optional<int>& refused) {
  if (args.no_ledger) return nullptr;
  ledger::Outcome<std::unique_ptr<ledger::Ledger>> opened =
      ledger::OpenLedger(args.ledger, ledger::IfMissing::Refuse, LimitsStoppedBySignals());
  if (opened.ok()) return std::move(opened.value);
  if (opened.status == ledger::Status::NotAvailable) {
    if (!args.next && args.ledger.empty()) return nullptr;  // a typed MAC, unrecorded
    std::fprintf(stderr, "%s\n", std::string(text::kLedgerNotInBuild).c_str());
    refused = 2;
    return nullptr;
  }
  const std::string why = ledger::OpenRefusalText(opened, args.ledger);
  std::fprintf(stderr, "%s: %s%s\n", std::string(text::kCliName).c_str(), why.c_str(),
               std::string(text::kLedgerNoLedgerHint).c_str());
  refused = 1;
  return nullptr;
}

}  // namespace

int MacCommand(const MacArgs& args) {
  const bool interactive = IsTerminal(stdin);
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), interactive ? stdin : nullptr, args.yes);
  std::vector<MacSuffix> typed;  // one per port: no two devices get one MAC; none with --next
  for (const std::string& text : args.macs) {
    // XX:XX:XX as in the window's fields, or a whole address as pasted into them.
    std::optional<MacSuffix> mac = ParseMacArgument(text);
    if (!mac) mac = ParsePastedMac(text);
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
  std::optional<int> refused;
  const std::unique_ptr<ledger::Ledger> book = OpenMacLedger(args, refused);
  if (refused) return *refused;
  if (book) {
    const std::string notice = ledger::SyncNotice(book->Sync());
    if (!notice.empty())
      std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(), notice.c_str());
  }
  // Several ports: one question for all of them, before any job starts.
  if (args.ports.size() > 1 && !args.yes &&
      feedback.ShowMessage(text::kMacConfirm, MsgKind::Confirmation, MsgButtons::OkCancel) !=
          MsgResult::Ok)
    return 1;

  // One port's job: its MAC (typed, or the ledger's next), held in the ledger from before the
  // port opens to the job's end. A MAC the ledger refuses ends the job before it starts.
  const auto run_one = [&](const PortRun& run) {
    PortResult result;
    if (!args.next) {
      const auto it = std::find(args.ports.begin(), args.ports.end(), run.port);
      result.mac = typed.at(static_cast<std::size_t>(it - args.ports.begin()));
    }
    std::optional<ledger::Reservation> held;
    if (book) {
      const ledger::Outcome<ledger::Reservation> claim =
          ledger::ClaimMac(*book, {result.mac, args.allow_duplicate}, run.port);
      if (!claim.ok()) {
        run.job.feedback.ShowMessage(ledger::RefusalText(claim, result.mac), MsgKind::Error,
                                     MsgButtons::Ok);
        run.Started("mac", std::nullopt, std::nullopt);  // nothing is written
        return PortResult{};
      }
      held = claim.value;
      result.mac = claim.value.suffix;
    }
    const UserBootImage image = UserBootImageWithMac(*result.mac);
    run.Started("mac", std::nullopt, image);
    result.report = RunMacJob(*result.mac, run.port, run.job);
    if (held) {
      const ledger::Outcome<ledger::EntryState> ended =
          ledger::FinishMac(*book, *held, result.report, run.port);
      result.recorded = ended.ok();
      if (!ended.ok())
        run.job.feedback.ShowMessage(
            std::string(text::kLedgerFinishFailed) + ledger::RefusalText(ended),
            ended.status == ledger::Status::StorageError ? MsgKind::Error : MsgKind::Warning,
            MsgButtons::Ok);
    }
    return result;
  };
  const RunOptions options{.json = args.json,
                           .answers = interactive ? stdin : nullptr,
                           .assume_yes = args.yes,
                           .bit_rates = args.bit_rates};
  return RunOnPorts(args.ports, options, run_one);
}

}  // namespace qm::cli
