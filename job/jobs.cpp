#include "job/jobs.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "boot/boot_protocol.h"
#include "boot/connect_boot.h"
#include "boot/verified_write.h"
#include "boot/write_mat.h"
#include "feedback/format_name.h"
#include "feedback/outcome_texts.h"
#include "feedback/texts.h"
#include "image/program_file.h"
#include "job/job_engine.h"
#include "serial/port_setup.h"

namespace qm {

namespace {

// Tells the operator a message and keeps its text as the job's latest message.
void Show(JobEngine& engine, JobReport& report, MessageRole role, std::string_view text,
          MsgKind kind, MsgButtons buttons, const Result& outcome) {
  report.closing_message = std::string(text);
  engine.Message({role, kind, buttons, std::string(text), outcome});
}

// Tells the result's step message, if it has one.
void Tell(JobEngine& engine, JobReport& report, const Result& result,
          const std::string& port_name) {
  if (auto message = MessageFor(result, port_name))
    Show(engine, report, MessageRole::Step, message->text, message->kind, MsgButtons::Ok, result);
}

Waiting WaitingOf(const JobContext& job) {
  return job.fast ? Waiting::Fast : Waiting::Full;
}

// The status while synchronisation waits for a board; the preparing status once one answered.
std::string WaitingStatus(std::chrono::seconds left) {
  if (left.count() <= 0) return std::string(text::kPreparing);
  return std::string(text::kWaitingPrefix) + std::to_string(left.count()) +
         std::string(text::kWaitingSuffix);
}

using Program = std::function<Result(Port&, const RecordAcknowledged&, const RecordSending&)>;

// Sets up and drains the open port, connects and programs. Notes in the report when the
// first record goes out.
Result ConnectProgram(Port& port, const JobContext& job, JobEngine& engine, bool cancellable,
                      std::int64_t length, JobReport& report, const Program& program) {
  // Fast waiting drains with a short read constant; ConnectBoot then sets its own time-outs.
  InitComPort(port, wire::kBitRate,
              job.fast ? wire::kFastDrainConstantMs : wire::kReadTotalConstantMs);
  engine.Phase({JobPhase::Draining, {}, 0, cancellable});
  switch (PurgeReceive(port, job.cancel)) {
    case DrainOutcome::Quiet:
      break;
    case DrainOutcome::Cancelled:
      return Outcome::CancelledBeforeAnswer;
    case DrainOutcome::Flooded:
      return Outcome::PortChatters;
  }
  engine.Phase({JobPhase::Connecting, std::string(text::kPreparing)});
  const ConnectWatch sync{job.wait,
                          [&engine](std::chrono::seconds left) {
                            engine.Phase({JobPhase::Connecting, WaitingStatus(left)});
                          },
                          [&report, &engine](const Inquiry& inquiry) {
                            report.inquiry_reply = inquiry.reply;
                            report.device_code = inquiry.Code();
                            if (!report.device_code.empty()) engine.DeviceCode(report.device_code);
                          }};
  if (Outcome connected = ConnectBoot(port, job.cancel, job.bit_rate, WaitingOf(job), sync);
      connected != Outcome::Done)
    return connected;
  engine.Phase({JobPhase::Programming, std::string(text::kWriting), length});
  return program(
      port,
      [&engine, length](std::int64_t sent) {
        engine.Bytes({std::min(sent, length), length});
      },
      [&report](std::int64_t) { report.first_record_sent = true; });
}

// Opens the port, then ConnectProgram: the shared part of both jobs. The port is closed before
// this returns, whatever the outcome. Notes in the report why the port failed, when it did.
Result OpenConnectProgram(const std::string& port_name, const JobContext& job, JobEngine& engine,
                          bool cancellable, std::int64_t length, JobReport& report,
                          const Program& program) {
  if (job.verify) report.verification.verified = false;  // until the sum checks agree
  OpenedPort opened = OpenComPort(port_name, job.open_port);
  if (!opened) {
    report.port_error = opened.error;
    return Outcome::PortUnusable;
  }
  const PortPtr port = std::move(opened.port);
  Result result = ConnectProgram(*port, job, engine, cancellable, length, report, program);
  if (result.outcome == Outcome::PortGone) report.port_error = port->Failure();
  return result;
}

// Tells the operator how the job ended: the step's message, then the closing message. A port
// that does not open ends with its warning alone; one that opened but never fell quiet was set
// up, so the closing message follows its warning.
JobReport Finish(JobEngine& engine, const std::string& port_name, JobReport report,
                 const Result& result, std::string_view done, std::string_view aborted) {
  report.outcome = result;
  engine.Phase({JobPhase::Ending, {}});
  Tell(engine, report, result, port_name);
  if (result.outcome == Outcome::PortUnusable) return report;
  if (result.done()) {
    report.result = JobResult::Done;
    Show(engine, report, MessageRole::Closing, done, MsgKind::Information, MsgButtons::Yes, result);
    return report;
  }
  Show(engine, report, MessageRole::Closing, aborted, MsgKind::Warning, MsgButtons::Ok, result);
  return report;
}

// The write job's steps, its report not yet given.
JobReport WriteJobSteps(const std::string& file, const std::string& port_name,
                        const JobContext& job, EmptyImage empty, JobEngine& engine) {
  JobReport report;
  engine.Phase({JobPhase::ReadingFile,
                std::string(text::kReadingFile) + std::string(text::kFormatOpen) +
                    std::string(FormatName(FormatOfName(file))) + std::string(text::kFormatClose)});
  const LoadedProgram loaded = LoadProgramFile(file);
  const std::optional<ProgramImage>& image = loaded.image;
  const bool refused_empty = image && image->empty() && empty == EmptyImage::Refuse;
  if (!image || refused_empty) {
    report.outcome = Outcome::FileUnusable;
    report.file_failure = loaded.failure;
    std::optional<OperatorMessage> message = MessageFor(report.outcome, port_name);
    if (loaded.elf) message->text += "\r" + std::string(text::kElfRefused);
    if (refused_empty) message->text += "\r" + std::string(text::kEmptyImageRefused);
    engine.Phase({JobPhase::Ending, {}});
    Show(engine, report, MessageRole::Step, message->text, message->kind, MsgButtons::Ok,
         report.outcome);
    return report;
  }

  engine.Phase({JobPhase::Opening, {}});
  const auto length = static_cast<std::int64_t>(image->size());
  const Result result = OpenConnectProgram(
      port_name, job, engine, true, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& sending) {
        if (job.verify)
          return WriteUserMatVerified(port, *image, job.cancel, acknowledged, sending,
                                      WaitingOf(job), report.verification);
        return WriteUserMat(port, *image, job.cancel, acknowledged, sending, WaitingOf(job));
      });
  return Finish(engine, port_name, std::move(report), result, text::kWriteDone,
                text::kWriteAborted);
}

}  // namespace

std::string OutcomeText(const JobReport& report, std::string_view port_name) {
  std::string text;
  if (auto step = report.result == JobResult::Refused  // the ledger's words alone
                      ? std::nullopt
                      : MessageFor(report.outcome, port_name);
      step && !report.closing_message.starts_with(step->text))  // a second line may follow
    text = NormalizeLineBreaks(step->text);
  if (!text.empty() && !report.closing_message.empty()) text += " / ";
  text += NormalizeLineBreaks(report.closing_message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty) {
  JobEngine engine(job.observer);
  JobReport report = WriteJobSteps(file, port_name, job, empty, engine);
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
  if (engine.Message({MessageRole::Question,
                      MsgKind::Confirmation,
                      MsgButtons::OkCancel,
                      std::string(text::kMacConfirm),
                      {}}) != MsgResult::Ok) {
    report.result = JobResult::Declined;
    report.outcome = Outcome::Cancelled;
    return report;
  }

  engine.Phase({JobPhase::Opening, std::string(text::kMacPreparing)});
  const auto length = static_cast<std::int64_t>(wire::kUserBootImageSize);
  const Result result = OpenConnectProgram(
      port_name, job, engine, false, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& sending) {
        if (job.verify)
          return WriteUserBootMatVerified(port, mac, job.cancel, acknowledged, sending,
                                          WaitingOf(job), report.verification);
        return WriteUserBootMat(port, mac, job.cancel, acknowledged, sending, WaitingOf(job));
      });
  return Finish(engine, port_name, std::move(report), result, text::kMacDone, text::kMacAborted);
}

}  // namespace qm
