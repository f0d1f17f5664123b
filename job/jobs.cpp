#include "job/jobs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>

#include "boot/boot_protocol.h"
#include "boot/connect_boot.h"
#include "boot/write_mat.h"
#include "feedback/format_name.h"
#include "feedback/outcome_texts.h"
#include "feedback/texts.h"
#include "image/program_file.h"
#include "job/busy_scope.h"
#include "serial/port_setup.h"

namespace qm {

namespace {

// Shows a message box and keeps its text as the job's latest message.
void Show(Feedback& feedback, JobReport& report, std::string_view text, MsgKind kind,
          MsgButtons buttons) {
  report.closing_message = std::string(text);
  feedback.ShowMessage(text, kind, buttons);
}

// Shows the result's message, if it has one.
void Tell(Feedback& feedback, JobReport& report, const Result& result,
          const std::string& port_name) {
  if (auto message = MessageFor(result, port_name))
    Show(feedback, report, message->text, message->kind, MsgButtons::Ok);
}

// The progress bar over the bytes to send: it advances one step (a twentieth) at most per
// acknowledged record, once the bytes sent pass the next step; events are pumped after each
// record.
class RecordProgress {
 public:
  RecordProgress(Feedback& feedback, std::int32_t maximum)
      : feedback_(feedback), step_(maximum / 20), threshold_(step_) {
    feedback_.ProcessEvents();
    feedback_.ProgressSetPosition(0);
    feedback_.ProgressSetMax(maximum);
    feedback_.ProgressSetStep(step_);
    feedback_.SetStatus(text::kWriting);
  }
  void operator()(std::int64_t sent) {
    if (sent > threshold_) {
      feedback_.ProgressStepIt();
      threshold_ += step_;
    }
    feedback_.ProcessEvents();
  }

 private:
  Feedback& feedback_;
  std::int64_t step_;
  std::int64_t threshold_;
};

using Program = std::function<Result(Port&, const RecordAcknowledged&, const RecordSending&)>;

// Sets up and drains the open port, connects and programs. Notes in the report when the
// first record goes out.
Result ConnectProgram(Port& port, const JobContext& job, BusyScope& busy, bool cancel_button,
                      std::int32_t length, JobReport& report, const Program& program) {
  Feedback& feedback = job.feedback;
  const EventPump pump = [&feedback] { feedback.ProcessEvents(); };
  InitComPort(port, wire::kBitRate, wire::kReadTotalConstantMs);
  if (cancel_button) busy.ShowCancel();
  switch (PurgeReceive(port, job.cancel, pump)) {
    case DrainOutcome::Quiet:
      break;
    case DrainOutcome::Cancelled:
      return Outcome::Cancelled;
    case DrainOutcome::Flooded:
      return Outcome::PortUnusable;
  }
  feedback.SetStatus(text::kPreparing);
  if (Outcome connected = ConnectBoot(port, job.cancel, pump, job.bit_rate);
      connected != Outcome::Done)
    return connected;
  RecordProgress progress(feedback, length);
  return program(port, std::ref(progress),
                 [&report](std::int64_t) { report.first_record_sent = true; });
}

// Opens the port, then ConnectProgram: the shared part of both jobs. The port is closed before
// this returns, whatever the outcome. Notes in the report why the port failed, when it did.
Result OpenConnectProgram(const std::string& port_name, const JobContext& job, BusyScope& busy,
                          bool cancel_button, std::int32_t length, JobReport& report,
                          const Program& program) {
  OpenedPort opened = OpenComPort(port_name, job.open_port);
  if (!opened) {
    report.port_error = opened.error;
    return Outcome::PortUnusable;
  }
  const PortPtr port = std::move(opened.port);
  Result result = ConnectProgram(*port, job, busy, cancel_button, length, report, program);
  if (result.outcome == Outcome::PortGone) report.port_error = port->Failure();
  return result;
}

// Tells the operator how the job ended and gives the window back.
JobReport Finish(const JobContext& job, BusyScope& busy, const std::string& port_name,
                 JobReport report, const Result& result, std::int32_t maximum,
                 std::string_view done, std::string_view aborted) {
  Feedback& feedback = job.feedback;
  report.outcome = result;
  if (result.outcome == Outcome::PortUnusable) {  // its warning is the only message
    Tell(feedback, report, result, port_name);
    return report;
  }
  if (result.outcome == Outcome::Cancelled) busy.HideProgress();  // before its error box
  Tell(feedback, report, result, port_name);
  busy.HideProgress();
  if (result.done()) feedback.ProgressSetPosition(maximum);
  busy.RestoreCursor();
  busy.AllowClosing();
  feedback.SetStatus("");
  if (result.done()) {
    Show(feedback, report, done, MsgKind::Information, MsgButtons::Yes);
    report.result = JobResult::Done;
    return report;
  }
  Show(feedback, report, aborted, MsgKind::Warning, MsgButtons::Ok);
  return report;
}

}  // namespace

std::string OutcomeText(const JobReport& report, std::string_view port_name) {
  std::string text;
  if (auto step = MessageFor(report.outcome, port_name);
      step && !report.closing_message.starts_with(step->text))  // a second line may follow
    text = NormalizeLineBreaks(step->text);
  if (!text.empty() && !report.closing_message.empty()) text += " / ";
  text += NormalizeLineBreaks(report.closing_message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

JobReport RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job,
                      EmptyImage empty) {
  Feedback& feedback = job.feedback;
  JobReport report;
  BusyScope busy(feedback);  // the menus stay off while the file is read: the reader pumps
  feedback.ProgressReset();
  feedback.SetStatus(std::string(text::kReadingFile) + std::string(text::kFormatOpen) +
                     std::string(FormatName(FormatOfName(file))) + std::string(text::kFormatClose));
  busy.ShowProgress();
  feedback.ProcessEvents();
  const LoadedProgram loaded = LoadProgramFile(file, [&feedback] { feedback.ProcessEvents(); });
  const std::optional<ProgramImage>& image = loaded.image;
  const bool refused_empty = image && image->empty() && empty == EmptyImage::Refuse;
  if (!image || refused_empty) {
    report.outcome = Outcome::FileUnusable;
    std::optional<OperatorMessage> message = MessageFor(report.outcome, port_name);
    if (loaded.elf) message->text += "\r" + std::string(text::kElfRefused);
    if (refused_empty) message->text += "\r" + std::string(text::kEmptyImageRefused);
    Show(feedback, report, message->text, message->kind, MsgButtons::Ok);
    return report;
  }

  busy.ShowHourglass();
  busy.PreventClosing();
  feedback.ProcessEvents();
  const auto length = static_cast<std::int32_t>(image->size());
  const Result result = OpenConnectProgram(
      port_name, job, busy, true, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& sending) {
        return WriteUserMat(port, *image, job.cancel, acknowledged, sending);
      });
  return Finish(job, busy, port_name, std::move(report), result, length, text::kWriteDone,
                text::kWriteAborted);
}

JobReport RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job) {
  Feedback& feedback = job.feedback;
  JobReport report;
  if (feedback.ShowMessage(text::kMacConfirm, MsgKind::Confirmation, MsgButtons::OkCancel) !=
      MsgResult::Ok) {
    report.result = JobResult::Declined;
    report.outcome = Outcome::Cancelled;
    return report;
  }

  BusyScope busy(feedback);  // events are pumped from here on: no second command may start
  busy.ShowHourglass();
  busy.PreventClosing();
  feedback.ProgressReset();
  feedback.SetStatus(text::kMacPreparing);
  busy.ShowProgress();
  feedback.ProcessEvents();
  const auto length = static_cast<std::int32_t>(wire::kUserBootImageSize);
  const Result result = OpenConnectProgram(
      port_name, job, busy, false, length, report,
      [&](Port& port, const RecordAcknowledged& acknowledged, const RecordSending& sending) {
        return WriteUserBootMat(port, mac, job.cancel, acknowledged, sending);
      });
  return Finish(job, busy, port_name, std::move(report), result, length, text::kMacDone,
                text::kMacAborted);
}

}  // namespace qm
