/*
 * Turns a job's events and its final report into display strings by picking from the text tables.
 * A phase event goes through StatusOf first, so the choice of status is made with the events and
 * only worded here. The step and closing wording is shared: MessageText gives them out as separate
 * messages, while OutcomeText joins the same strings into one line. Nothing is kept between calls.
 */
#include "feedback/event_texts.h"

#include <algorithm>

#include "feedback/format_name.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"

namespace qm {

namespace {

// An outcome that MessageFor has no message for gives an empty string, and the file's note is then
// dropped too, since it only extends a message.
std::string StepText(const Result& outcome, std::string_view port, FileNote note) {
  std::optional<OperatorMessage> message = MessageFor(outcome, port);
  if (!message) return {};
  if (note == FileNote::Elf) message->text += "\r" + std::string(text::kElfRefused);
  if (note == FileNote::EmptyRefused) message->text += "\r" + std::string(text::kEmptyImageRefused);
  return message->text;
}

std::string_view ClosingText(const Result& outcome, ledger::JobKind job) {
  if (job == ledger::JobKind::Mac) return outcome.done() ? text::kMacDone : text::kMacAborted;
  return outcome.done() ? text::kWriteDone : text::kWriteAborted;
}

}  // namespace

std::string StatusText(const PhaseEvent& event) {
  switch (StatusOf(event)) {
    case PhaseStatus::Keep:
      return {};
    case PhaseStatus::ReadingFile:
      return std::string(text::kReadingFile) + std::string(text::kFormatOpen) +
             std::string(FormatName(event.format)) + std::string(text::kFormatClose);
    case PhaseStatus::MacPreparing:
      return std::string(text::kMacPreparing);
    case PhaseStatus::Preparing:
      return std::string(text::kPreparing);
    case PhaseStatus::Waiting:
      return std::string(text::kWaitingPrefix) + std::to_string(event.left.count()) +
             std::string(text::kWaitingSuffix);
    case PhaseStatus::Writing:
      return std::string(text::kWriting);
  }
  return {};
}

std::string MessageText(const MessageEvent& event) {
  switch (event.role) {
    case MessageRole::Question:
      // A HeldMac question without an entry falls back to the plain confirmation, so `held` is not
      // dereferenced while empty.
      if (event.question == Question::HeldMac && event.held)
        return ledger::HeldMacQuestion(*event.held);
      return std::string(text::kMacConfirm);
    case MessageRole::Step:
      return StepText(event.outcome, event.port, event.file_note);
    case MessageRole::Closing:
      return std::string(ClosingText(event.outcome, event.job));
    case MessageRole::Notice:
      return event.notice;
  }
  return {};
}

std::string OutcomeText(const JobReport& report, std::string_view port_name) {
  std::string text;
  if (report.result == JobResult::Refused) {
    text = NormalizeLineBreaks(report.refusal);  // the ledger's words alone
  } else {
    // Breaks become "\n" first, so that a "\r\n" pair ends as one space, not two, after the
    // replace below.
    text = NormalizeLineBreaks(StepText(report.outcome, port_name, report.file_note));
    if (report.closed) {
      // Without a step message the closing text stands alone, with no separator in front.
      if (!text.empty()) text += " / ";
      text += NormalizeLineBreaks(ClosingText(report.outcome, report.job));
    }
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace qm
