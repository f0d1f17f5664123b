#include <algorithm>
#include <cstdio>
#include <vector>

#include "boot/mac_suffix.h"
#include "boot/user_boot_image.h"
#include "cli/board_option.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/port_jobs.h"
#include "cli/signal_limits.h"
#include "cli/terminal.h"
#include "feedback/console_messages.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "image/program_file.h"
#include "job/ledger_verdict.h"
#include "job/mac_round.h"
#include "job/recorded_job.h"

namespace qm::cli {

namespace {

// The verdict's refusal of the MAC command's jobs, told on standard error: its exit status, or
// nullopt when the jobs may run (with the ledger, or unrecorded). Before the ledger is opened
// only a fault of its location, or `ledger = none` for --next, can refuse them.
std::optional<int> Refused(const JobLedger& found, const LedgerVerdict& verdict) {
  if (verdict.runs()) return std::nullopt;
  const std::string name(text::kCliName);
  switch (verdict.reason) {
    case LedgerReason::BadSettings:
      std::fprintf(stderr, "%s: %s\n", name.c_str(),
                   ledger::LocationFaultText(found.location).c_str());
      return 2;
    case LedgerReason::NoneChosen:  // --next needs a ledger
      std::fprintf(stderr, "%s: %s%s\n", name.c_str(), found.location.line.c_str(),
                   std::string(text::kLedgerConfigNone).c_str());
      return 2;
    case LedgerReason::NotInBuild:
    case LedgerReason::NamedNotInBuild:
      std::fprintf(stderr, "%s\n", std::string(text::kLedgerNotInBuild).c_str());
      return 2;
    case LedgerReason::NotOpened:
    case LedgerReason::None:
      break;
  }
  const std::string why =
      ledger::OpenRefusalText(found.status, found.detail, found.location.location);
  std::fprintf(stderr, "%s: %s%s\n", name.c_str(), why.c_str(),
               std::string(text::kLedgerNoLedgerHint).c_str());
  return 1;
}

}  // namespace

int MacCommand(const MacArgs& args) {
  const MacFrom from = args.next ? MacFrom::NextFree : MacFrom::Typed;
  JobLedger job_ledger = LocateJobLedger({args.ledger, args.no_ledger});
  if (const std::optional<int> refused =
          Refused(job_ledger, DecideLedger(job_ledger, ledger::JobKind::Mac, from)))
    return *refused;
  const bool interactive = IsTerminal(stdin);
  ConsoleMessages messages(stderr, interactive ? stdin : nullptr, args.yes);
  std::vector<MacSuffix> typed;  // one per port: no two devices get one MAC; none with --next
  for (const std::string& text : args.macs) {
    // XX:XX:XX as in the window's fields, or a whole address as pasted into them.
    std::optional<MacSuffix> mac = ParseMacArgument(text);
    if (!mac) mac = ParsePastedMac(text);
    if (!mac) {
      messages.Show(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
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
  const bool combined = !args.firmware.empty();  // nothing to confirm: see MacArgs::firmware
  if (!combined && !args.yes && !interactive) {
    std::fprintf(stderr, "%s\n", std::string(text::kMacNeedsConfirmation).c_str());
    return 2;
  }
  OpenJobLedger(job_ledger, LimitsStoppedBySignals());
  if (const std::optional<int> refused =
          Refused(job_ledger, DecideLedger(job_ledger, ledger::JobKind::Mac, from)))
    return *refused;
  if (job_ledger.ledger) {
    const std::string notice = ledger::SyncNotice(job_ledger.synced);
    if (!notice.empty())
      std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(), notice.c_str());
  }
  // Several ports: one question for all of them, before any job starts.
  if (!combined && args.ports.size() > 1 && !args.yes &&
      messages.Show(text::kMacConfirm, MsgKind::Confirmation, MsgButtons::OkCancel) !=
          MsgResult::Ok)
    return 1;

  // --next on several ports: port k takes the k-th lowest free MAC, all claimed at once before
  // any job starts, so that the ports' order is the MACs' order; with fewer free MACs than
  // ports, the ports after the last one that got a MAC are refused untouched. None claimed: no
  // job starts.
  std::optional<MacRound> round;
  if (args.next && job_ledger.ledger && args.ports.size() > 1) {
    round.emplace(*job_ledger.ledger, args.ports, args.bit_rates, args.boards,
                  std::vector<JobCrew>{{args.operator_id, {}, {}}}, std::vector<bool>{args.rework},
                  args.firmware);
    if (round->none_claimed()) {
      const ledger::LedgerMessage refused = ledger::ClaimRefusedMessage(
          ledger::LedgerWording::Console, job_ledger.shown, round->refusal());
      std::fprintf(stderr, "%s: %s\n", KindName(refused.kind), refused.text.c_str());
      return 1;
    }
  }

  // One port's job: its MAC (typed, or the ledger's next), held in the ledger from before the
  // port opens to the job's end. A MAC the ledger refuses ends the job before it starts.
  const auto run_one = [&](const PortRun& run) {
    const auto it = std::find(args.ports.begin(), args.ports.end(), run.port);
    const auto index = static_cast<std::size_t>(it - args.ports.begin());
    MacRequest request = round ? round->Request(index) : MacRequest{};
    request.allow_duplicate = args.allow_duplicate;
    if (!args.next) request.typed = typed.at(index);
    request.board = BoardOf(args.boards, index);
    request.firmware = args.firmware;
    request.empty = args.allow_empty ? EmptyImage::Erase : EmptyImage::Refuse;
    request.rework = args.rework;
    request.crew.operator_id = args.operator_id;
    MacSessionOptions options;
    options.before_job = [&run, &args, combined](const std::optional<MacSuffix>& mac) {
      if (combined) {  // the start event tells the program file, as the write job's does
        const LoadedProgram loaded = LoadProgramFile(args.firmware);
        run.Started("write_mac", args.firmware,
                    mac && loaded.image
                        ? std::optional<std::span<const std::uint8_t>>(*loaded.image)
                        : std::nullopt);
        return;
      }
      if (!mac) {
        run.Started("mac", std::nullopt, std::nullopt);  // nothing is written
        return;
      }
      const UserBootImage image = UserBootImageWithMac(*mac);
      run.Started("mac", std::nullopt, image);
    };
    const MacSessionResult session =
        RunRecordedMac(job_ledger, request, run.port, run.job, options);
    if (!session.report)  // nothing sent
      return PortResult{session.Report(), std::nullopt, std::nullopt, request.board};
    return PortResult{*session.report, session.mac, session.recorded(), request.board,
                      session.job()};
  };
  const RunOptions options{.json = args.json,
                           .answers = interactive ? stdin : nullptr,
                           .assume_yes = args.yes,
                           .bit_rates = args.bit_rates,
                           .fast = args.fast,
                           .wait = std::chrono::seconds(args.wait),
                           .verify = args.verify};
  return RunOnPorts(args.ports, options, run_one);
}

}  // namespace qm::cli
