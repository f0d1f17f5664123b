#include <algorithm>
#include <cstdio>

#include "cli/board_option.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/json_observer.h"
#include "cli/port_jobs.h"
#include "cli/signal_limits.h"
#include "feedback/format_name.h"
#include "feedback/ledger_texts.h"
#include "image/program_file.h"
#include "job/recorded_job.h"

namespace qm::cli {

namespace {

// The ledger the write jobs are recorded in: opened, or none (chosen, not in the build, or
// one that cannot be used: then a warning line on standard error says why, and the jobs run
// unrecorded).
JobLedger WriteLedger(const WriteArgs& args) {
  JobLedger job_ledger = LocateJobLedger({args.ledger, args.no_ledger});
  OpenJobLedger(job_ledger, LimitsStoppedBySignals());  // not when the location is at fault
  const std::string warning = WriteNotRecordedWarning(
      job_ledger, DecideLedger(job_ledger, ledger::JobKind::Write), ledger::LedgerWording::Console);
  if (!warning.empty()) {
    std::fprintf(stderr, "%s: %s\n", KindName(MsgKind::Warning), warning.c_str());
    return job_ledger;
  }
  if (job_ledger.ledger) {
    const std::string notice = ledger::SyncNotice(job_ledger.synced);
    if (!notice.empty())
      std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(), notice.c_str());
  }
  return job_ledger;
}

}  // namespace

int WriteCommand(const WriteArgs& args) {
  const JobLedger job_ledger = WriteLedger(args);
  const RunOptions options{.json = args.json,
                           .bit_rates = args.bit_rates,
                           .fast = args.fast,
                           .wait = std::chrono::seconds(args.wait),
                           .verify = args.verify};
  return RunOnPorts(args.ports, options, [&args, &job_ledger](const PortRun& run) {
    if (run.json) {  // the start event tells what will be written: the file as the job reads it
      const LoadedProgram loaded = LoadProgramFile(args.file);
      run.json->Start(
          "write", args.file,
          loaded.image ? std::optional<std::span<const std::uint8_t>>(*loaded.image) : std::nullopt,
          FormatName(loaded.format));
    }
    const EmptyImage empty = args.allow_empty ? EmptyImage::Erase : EmptyImage::Refuse;
    const auto it = std::find(args.ports.begin(), args.ports.end(), run.port);
    const std::string board =
        BoardOf(args.boards, static_cast<std::size_t>(it - args.ports.begin()));
    const WriteSessionResult session = RunRecordedWrite(
        job_ledger, {args.file, run.port, board, empty, {args.operator_id, {}, {}}}, run.job,
        ledger::LedgerWording::Console);
    return PortResult{.report = session.report, .board = board, .job = session.job()};
  });
}

int WriteMacCommand(const WriteArgs& args) {
  MacArgs mac;
  mac.ports = args.ports;
  mac.macs = args.macs;
  mac.bit_rates = args.bit_rates;
  mac.fast = args.fast;
  mac.verify = args.verify;
  mac.wait = args.wait;
  mac.json = args.json;
  mac.next = args.next;
  mac.ledger = args.ledger;
  mac.no_ledger = args.no_ledger;
  mac.allow_duplicate = args.allow_duplicate;
  mac.boards = args.boards;
  mac.operator_id = args.operator_id;
  mac.rework = args.rework;
  mac.firmware = args.file;
  mac.allow_empty = args.allow_empty;
  return MacCommand(mac);
}

}  // namespace qm::cli
