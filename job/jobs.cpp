#include "job/jobs.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "boot/boot_protocol.h"
#include "boot/connect_boot.h"
#include "boot/verified_write.h"
#include "boot/write_mat.h"
#include "feedback/outcome_texts.h"
#include "image/program_file.h"
#include "job/job_engine.h"
#include "serial/port_setup.h"

namespace qm {

namespace {

// Tells the result's step message, if it has one.
void Tell(JobEngine& engine, JobReport& report, const Result& result,
          const std::string& port_name) {
  if (const std::optional<MsgKind> kind = StepKind(result.outcome))
    engine.Message(MessageEvent::Step(result, *kind, report.job, port_name));
}

Waiting WaitingOf(const JobContext& job) {
  return job.fast ? Waiting::Fast : Waiting::Full;
}

// Programs the areas on the port set up; the job hears of the records of each area (the user
// MAT's, the user boot MAT's) before they go out.
using Program = std::function<Result(Port&, const RecordAcknowledged&, const RecordSending& user,
                                     const RecordSending& user_boot)>;

// Sets up and drains the open port, connects and programs. Notes in the report when the
// first record goes out.
Result ConnectProgram(Port& port, const JobContext& job, JobEngine& engine, bool cancellable,
                      std::int64_t length, JobReport& report, const Program& program) {
  // Fast waiting drains with a short read constant; ConnectBoot then sets its own time-outs.
  InitComPort(port, wire::kBitRate,
              job.fast ? wire::FastDrainConstantMs(port.HoldTime()) : wire::kReadTotalConstantMs);
  const ledger::JobKind kind = report.job;
  engine.Phase({.phase = JobPhase::Draining, .job = kind, .cancellable = cancellable});
  switch (PurgeReceive(port, job.cancel)) {
    case DrainOutcome::Quiet:
      break;
    case DrainOutcome::Cancelled:
      return Outcome::CancelledBeforeAnswer;
    case DrainOutcome::Flooded:
      return Outcome::PortChatters;
  }
  engine.Phase({.phase = JobPhase::Connecting, .job = kind});
  const ConnectWatch sync{job.wait,
                          [&engine, kind](std::chrono::seconds left) {
                            engine.Phase({.phase = JobPhase::Connecting,
                                          .job = kind,
                                          .left = std::max(left, std::chrono::seconds(0))});
                          },
                          [&report, &engine](const Inquiry& inquiry) {
                            report.inquiry_reply = inquiry.reply;
                            report.device_code = inquiry.Code();
                            if (!report.device_code.empty()) engine.DeviceCode(report.device_code);
                          },
                          [&report](int bit_rate) { report.bit_rate = bit_rate; },
                          [&report] { report.erased = {.user_boot = true, .user = true}; }};
  if (Outcome connected = ConnectBoot(port, job.cancel, job.bit_rate, WaitingOf(job), sync);
      connected != Outcome::Done)
    return connected;
  engine.Phase({.phase = JobPhase::Programming, .job = kind, .total = length});
  return program(
      port,
      [&engine, length](std::int64_t sent) {
        engine.Bytes({std::min(sent, length), length});
      },
      [&report](std::int64_t) {
        report.first_record_sent = true;
        report.written.user = true;
      },
      [&report](std::int64_t) {
        report.first_record_sent = true;
        report.written.user_boot = true;
      });
}

// Opens the port, then ConnectProgram: the shared part of both jobs. The port is closed before
// this returns, whatever the outcome. Notes in the report why the port failed, when it did.
Result OpenConnectProgram(const std::string& port_name, const JobContext& job, JobEngine& engine,
                          bool cancellable, std::int64_t length, JobReport& report,
                          const Program& program) {
  if (job.verify) report.verification.verified = false;  // until the sum checks agree
  if (job.verify && report.job == ledger::JobKind::WriteMac)
    report.user_boot_verification.verified = false;
  OpenedPort opened = OpenComPort(port_name, job.open_port);
  if (!opened) {
    report.port_error = opened.error;
    return Outcome::PortUnusable;
  }
  const PortPtr port = std::move(opened.port);
  Result result = ConnectProgram(*port, job, engine, cancellable, length, report, program);
  if (result.outcome == Outcome::PortGone) report.port_error = port->Failure();
  if (result.outcome == Outcome::PortRateRefused) report.port_error = port->RateFailure();
  return result;
}

// Tells the operator how the job ended: the step's message, then the closing message. A port
// that does not open ends with its warning alone; one that opened but never fell quiet was set
// up, so the closing message follows its warning.
JobReport Finish(JobEngine& engine, const std::string& port_name, JobReport report,
                 const Result& result) {
  report.outcome = result;
  engine.Phase({.phase = JobPhase::Ending, .job = report.job});
  Tell(engine, report, result, port_name);
  if (result.outcome == Outcome::PortUnusable) return report;
  if (result.done()) report.result = JobResult::Done;
  report.closed = true;
  engine.Message(MessageEvent::Closing(result, report.job));
  return report;
}

// Reads the program file of a job that writes the user MAT. A file that cannot be used (or an
// empty image refused) ends the job in `report`, its message told: nullopt.
std::optional<ProgramImage> LoadJobFile(const std::string& file, const std::string& port_name,
                                        EmptyImage empty, JobEngine& engine, JobReport& report) {
  engine.Phase({.phase = JobPhase::ReadingFile, .job = report.job, .format = FormatOfName(file)});
  const LoadedProgram loaded = LoadProgramFile(file);
  const std::optional<ProgramImage>& image = loaded.image;
  const bool refused_empty = image && image->empty() && empty == EmptyImage::Refuse;
  if (!image || refused_empty) {
    report.outcome = Outcome::FileUnusable;
    report.file_failure = loaded.failure;
    if (loaded.elf) report.file_note = FileNote::Elf;
    if (refused_empty) report.file_note = FileNote::EmptyRefused;
    engine.Phase({.phase = JobPhase::Ending, .job = report.job});
    if (const std::optional<MsgKind> kind = StepKind(report.outcome.outcome))
      engine.Message(
          MessageEvent::Step(report.outcome, *kind, report.job, port_name, report.file_note));
    return std::nullopt;
  }
  return image;
}

// The write job's steps, its report not yet given.
JobReport WriteJobSteps(const std::string& file, const std::string& port_name,
                        const JobContext& job, EmptyImage empty, JobEngine& engine) {
  JobReport report;
  report.job = ledger::JobKind::Write;
  const std::optional<ProgramImage> image = LoadJobFile(file, port_name, empty, engine, report);
  if (!image) return report;

  engine.Phase({.phase = JobPhase::Opening, .job = report.job});
  const auto length = static_cast<std::int64_t>(image->size());
  const Result result = OpenConnectProgram(
      port_name, job, engine, true, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& sending,
          const RecordSending&) {
        if (job.verify)
          return WriteUserMatVerified(port, *image, job.cancel, acknowledged, sending,
                                      WaitingOf(job), report.verification);
        return WriteUserMat(port, *image, job.cancel, acknowledged, sending, WaitingOf(job));
      });
  return Finish(engine, port_name, std::move(report), result);
}

}  // namespace

JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty) {
  JobEngine engine(job.observer);
  JobReport report = WriteJobSteps(file, port_name, job, empty, engine);
  // Given after the closing message was answered, so the report is the observer's last event.
  engine.Finished(report);
  return report;
}

JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty, JobEngine& engine) {
  return WriteJobSteps(file, port_name, job, empty, engine);
}

JobReport RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job) {
  JobEngine engine(job.observer);
  JobReport report = RunMacJob(mac, port_name, job, engine);
  engine.Finished(report);
  return report;
}

JobReport RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job,
                    JobEngine& engine) {
  JobReport report;
  report.job = ledger::JobKind::Mac;
  if (engine.Message(MessageEvent::Ask(Question::MacConfirm, MsgKind::Confirmation,
                                       MsgButtons::OkCancel)) != MsgResult::Ok) {
    report.result = JobResult::Declined;
    report.outcome = Outcome::Cancelled;
    return report;
  }

  engine.Phase({.phase = JobPhase::Opening, .job = report.job});
  const auto length = static_cast<std::int64_t>(wire::kUserBootImageSize);
  const Result result = OpenConnectProgram(
      port_name, job, engine, false, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending&,
          const RecordSending& sending) {
        if (job.verify)
          return WriteUserBootMatVerified(port, mac, job.cancel, acknowledged, sending,
                                          WaitingOf(job), report.verification);
        return WriteUserBootMat(port, mac, job.cancel, acknowledged, sending, WaitingOf(job));
      });
  return Finish(engine, port_name, std::move(report), result);
}

JobReport RunWriteMacJob(const std::string& file, const MacSuffix& mac,
                         const std::string& port_name, const JobContext& job, EmptyImage empty,
                         JobEngine& engine) {
  JobReport report;
  report.job = ledger::JobKind::WriteMac;
  const std::optional<ProgramImage> image = LoadJobFile(file, port_name, empty, engine, report);
  if (!image) return report;

  engine.Phase({.phase = JobPhase::Opening, .job = report.job});
  const auto length = static_cast<std::int64_t>(image->size() + wire::kUserBootImageSize);
  const Result result = OpenConnectProgram(
      port_name, job, engine, true, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& user,
          const RecordSending& user_boot) {
        if (job.verify)
          return WriteUserMatThenMacVerified(port, *image, mac, job.cancel, acknowledged, user,
                                             user_boot, WaitingOf(job), report.verification,
                                             report.user_boot_verification);
        return WriteUserMatThenMac(port, *image, mac, job.cancel, acknowledged, user, user_boot,
                                   WaitingOf(job));
      });
  return Finish(engine, port_name, std::move(report), result);
}

}  // namespace qm
