/*
 * Turns job events into lines of text, kept in the order they arrive; heartbeats are only counted.
 * Each handler notes the event first and then passes it to inner_ when there is one, so the
 * recorder can sit in front of another receiver. Only a message needs an answer back, which comes
 * from inner_, the queued answers or a default, in that order.
 */
#include "tests/event_recorder.h"

#include <cstdio>

#include "feedback/format_name.h"

namespace qm::test {

namespace {

const char* RoleName(MessageRole role) {
  switch (role) {
    case MessageRole::Question:
      return "question";
    case MessageRole::Step:
      return "step";
    case MessageRole::Closing:
      return "closing";
    case MessageRole::Notice:
      return "notice";
  }
  // Reached only by a value outside the enum's named ones.
  return "?";
}

const char* ResultName(JobResult result) {
  switch (result) {
    case JobResult::Done:
      return "done";
    case JobResult::Failed:
      return "failed";
    case JobResult::Declined:
      return "declined";
    case JobResult::Refused:
      return "refused";
  }
  return "?";
}

}  // namespace

const char* PhaseName(JobPhase phase) {
  switch (phase) {
    case JobPhase::ReadingFile:
      return "reading-file";
    case JobPhase::Opening:
      return "opening";
    case JobPhase::Draining:
      return "draining";
    case JobPhase::Connecting:
      return "connecting";
    case JobPhase::Programming:
      return "programming";
    case JobPhase::Ending:
      return "ending";
  }
  return "?";
}

void EventRecorder::Record(std::string line) {
  // Stored before the callback runs, so on_event gets a line that already counts as recorded.
  lines_.push_back(std::move(line));
  if (on_event) on_event(lines_.back());
}

void EventRecorder::OnPhase(const PhaseEvent& event) {
  std::string line = std::string("phase ") + PhaseName(event.phase);
  if (event.job == ledger::JobKind::Mac) line += " mac";
  if (event.phase == JobPhase::ReadingFile)
    line += " format " + std::string(FormatName(event.format));
  // Zero values are left out: a Mac job programming with total 6 that may be cancelled gives
  // "phase programming mac total 6 cancellable".
  if (event.left.count() != 0) line += " left " + std::to_string(event.left.count());
  if (event.total != 0) line += " total " + std::to_string(event.total);
  if (event.cancellable) line += " cancellable";
  Record(std::move(line));
  if (inner_) inner_->OnPhase(event);
}

void EventRecorder::OnBytes(const BytesEvent& event) {
  Record("bytes " + std::to_string(event.sent) + "/" + std::to_string(event.total));
  if (inner_) inner_->OnBytes(event);
}

MsgResult EventRecorder::OnMessage(const MessageEvent& event) {
  std::string line = std::string("message ") + RoleName(event.role) + " " + KindName(event.kind) +
                     " " + ButtonsName(event.buttons) + " " + std::string(MessageCode(event));
  if (event.role == MessageRole::Step) {
    if (event.outcome.device_byte) {
      // Two hex digits and the closing null: byte 10 is written as "0A".
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", *event.outcome.device_byte);
      line += std::string(" byte ") + digits;
    }
    line += " port " + event.port;
    if (event.file_note == FileNote::Elf) line += " note elf";
    if (event.file_note == FileNote::EmptyRefused) line += " note empty";
  }
  if (event.role == MessageRole::Question && event.held)
    line += " held " + FormatMacAddress(event.held->suffix);
  if (event.role == MessageRole::Notice) line += " " + NormalizeLineBreaks(event.notice);
  Record(std::move(line));
  // With an inner receiver its answer counts and the queue stays untouched. Otherwise every
  // message, whatever its role, takes one queued answer, so notices and steps use them up too.
  if (inner_) return inner_->OnMessage(event);
  if (!answers.empty()) {
    const MsgResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return event.buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
}

void EventRecorder::OnHeartbeat() {
  // Raised before the callback, which therefore sees a count that includes this beat.
  ++heartbeats_;
  if (on_heartbeat) on_heartbeat();
  if (inner_) inner_->OnHeartbeat();
}

void EventRecorder::OnFinished(const JobReport& report) {
  // Only the result goes into the line; the full report reaches inner_ alone.
  Record(std::string("finished ") + ResultName(report.result));
  if (inner_) inner_->OnFinished(report);
}

}  // namespace qm::test
