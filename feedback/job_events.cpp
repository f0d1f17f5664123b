/*
 * Derives statuses and stable codes from an event's facts, and builds message events through one
 * factory per role. StatusOf reduces a phase event to a PhaseStatus, which PhaseCode then names.
 * The factories set the fields their role needs and leave the others at their defaults, so a
 * reader of a message must look at its role first.
 */
#include "feedback/job_events.h"

#include <utility>

#include "feedback/outcome_texts.h"

namespace qm {

PhaseStatus StatusOf(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::ReadingFile:
      return PhaseStatus::ReadingFile;
    case JobPhase::Opening:
      // Any job but Mac leaves the text already shown in place while the port opens.
      return event.job == ledger::JobKind::Mac ? PhaseStatus::MacPreparing : PhaseStatus::Keep;
    case JobPhase::Connecting:
      // Connecting repeats during a wait: 12 seconds left gives Waiting, and the last event, with
      // 0 left, goes back to Preparing.
      return event.left.count() > 0 ? PhaseStatus::Waiting : PhaseStatus::Preparing;
    case JobPhase::Programming:
      return PhaseStatus::Writing;
    case JobPhase::Draining:
    case JobPhase::Ending:
      return PhaseStatus::Keep;
  }
  return PhaseStatus::Keep;
}

std::string_view PhaseCode(PhaseStatus status) {
  switch (status) {
    case PhaseStatus::Keep:
      return {};
    case PhaseStatus::ReadingFile:
      return "reading_file";
    case PhaseStatus::MacPreparing:
      return "mac_preparing";
    case PhaseStatus::Preparing:
      return "preparing";
    case PhaseStatus::Waiting:
      return "waiting";
    case PhaseStatus::Writing:
      return "writing";
  }
  return {};
}

// The entry is not checked against the question; MessageText copes with a HeldMac question that
// has none.
MessageEvent MessageEvent::Ask(Question question, MsgKind kind, MsgButtons buttons,
                               std::optional<ledger::Entry> held) {
  MessageEvent event;
  event.role = MessageRole::Question;
  event.kind = kind;
  event.buttons = buttons;
  event.question = question;
  event.held = std::move(held);
  return event;
}

// The buttons stay at their default, Ok, so a step's message can only be acknowledged.
MessageEvent MessageEvent::Step(const Result& outcome, MsgKind kind, ledger::JobKind job,
                                std::string port, FileNote note) {
  MessageEvent event;
  event.role = MessageRole::Step;
  event.kind = kind;
  event.outcome = outcome;
  event.job = job;
  event.port = std::move(port);
  event.file_note = note;
  return event;
}

// Kind and buttons both follow from the outcome, so the caller passes neither.
MessageEvent MessageEvent::Closing(const Result& outcome, ledger::JobKind job) {
  MessageEvent event;
  event.role = MessageRole::Closing;
  event.kind = outcome.done() ? MsgKind::Information : MsgKind::Warning;
  event.buttons = outcome.done() ? MsgButtons::Yes : MsgButtons::Ok;
  event.outcome = outcome;
  event.job = job;
  return event;
}

// `said` stays Other and `said_words` empty; a caller that knows more has to set them on the
// returned event.
MessageEvent MessageEvent::Notice(MsgKind kind, std::string text) {
  MessageEvent event;
  event.role = MessageRole::Notice;
  event.kind = kind;
  event.notice = std::move(text);
  return event;
}

std::string_view MessageCode(const MessageEvent& event) {
  switch (event.role) {
    case MessageRole::Question:
      return event.question == Question::HeldMac ? "mac_held" : "mac_confirm";
    case MessageRole::Step:
      return OutcomeCode(event.outcome.outcome);
    case MessageRole::Closing:
      // The split by job and outcome matches ClosingText, so code and text agree: any job but Mac
      // counts as a write.
      if (event.job == ledger::JobKind::Mac)
        return event.outcome.done() ? "mac_done" : "mac_aborted";
      return event.outcome.done() ? "write_done" : "write_aborted";
    case MessageRole::Notice:
      return "ledger";
  }
  return {};
}

}  // namespace qm
