#include "feedback/feedback_observer.h"

#include "feedback/event_texts.h"

namespace qm {

void FeedbackObserver::BeginBusy(const std::string& text) {
  busy_.emplace(feedback_);
  feedback_.ProgressReset();
  feedback_.SetStatus(text);
  busy_->ShowProgress();
}

void FeedbackObserver::OnPhase(const PhaseEvent& event) {
  Show(event);
}

void FeedbackObserver::Show(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::ReadingFile:
      BeginBusy(StatusText(event));
      return;
    case JobPhase::Opening:
      if (busy_) {  // the write job: busy since it read its file
        busy_->ShowHourglass();
        busy_->PreventClosing();
        return;
      }
      busy_.emplace(feedback_);
      busy_->ShowHourglass();
      busy_->PreventClosing();
      feedback_.ProgressReset();
      feedback_.SetStatus(StatusText(event));
      busy_->ShowProgress();
      return;
    case JobPhase::Draining:
      if (event.cancellable && busy_) busy_->ShowCancel();
      return;
    case JobPhase::Connecting:
      feedback_.SetStatus(StatusText(event));
      return;
    case JobPhase::Programming:
      steps_ = StepProgress(event.total);
      feedback_.ProgressSetPosition(0);
      feedback_.ProgressSetMax(static_cast<int>(event.total));
      feedback_.ProgressSetStep(static_cast<int>(steps_.step()));
      feedback_.SetStatus(StatusText(event));
      return;
    case JobPhase::Ending:
      return;
  }
}

void FeedbackObserver::OnBytes(const BytesEvent& event) {
  if (steps_.Sent(event.sent)) feedback_.ProgressStepIt();
}

MsgResult FeedbackObserver::OnMessage(const MessageEvent& event) {
  if (event.role == MessageRole::Notice) busy_.reset();  // the job is over: the window is back
  if (busy_) {
    if (event.role == MessageRole::Step && event.outcome.outcome == Outcome::Cancelled)
      busy_->HideProgress();                   // before its error box
    if (event.role == MessageRole::Closing) {  // the window is given back before it
      busy_->HideProgress();
      if (event.outcome.done()) feedback_.ProgressSetPosition(static_cast<int>(steps_.total()));
      busy_->RestoreCursor();
      busy_->AllowClosing();
      feedback_.SetStatus("");
    }
  }
  return feedback_.ShowMessage(MessageText(event), event.kind, event.buttons);
}

void FeedbackObserver::OnFinished(const JobReport& /*report*/) {
  busy_.reset();
}

}  // namespace qm
