/*
 * Forwards the bar observer's hooks to a Feedback and keeps the busy state in an optional
 * BusyScope that lives from Began to Ended. Hooks that need the scope do nothing outside that
 * span, whereas statuses, messages and bar positions go straight through.
 */
#include "feedback/feedback_observer.h"

#include "feedback/event_texts.h"

namespace qm {

void FeedbackObserver::Status(const std::string& text) {
  feedback_.SetStatus(text);
}

MsgResult FeedbackObserver::Show(const MessageEvent& event) {
  return feedback_.ShowMessage(MessageText(event), event.kind, event.buttons);
}

void FeedbackObserver::BarReset() {
  feedback_.ProgressReset();
}

// The position returns to 0 before the maximum changes, so an old position cannot lie beyond a
// smaller new range. Both values must fit an int.
void FeedbackObserver::BarRange(std::int64_t total, std::int64_t step) {
  feedback_.ProgressSetPosition(0);
  feedback_.ProgressSetMax(static_cast<int>(total));
  feedback_.ProgressSetStep(static_cast<int>(step));
}

// The position is ignored: the bar advances by the step set in BarRange, so one call must mean one
// step.
void FeedbackObserver::BarStep(std::int64_t /*position*/) {
  feedback_.ProgressStepIt();
}

void FeedbackObserver::BarFilled(std::int64_t total) {
  feedback_.ProgressSetPosition(static_cast<int>(total));
}

void FeedbackObserver::BarShown(bool shown) {
  if (!busy_) return;
  if (shown)
    busy_->ShowProgress();
  else
    busy_->HideProgress();
}

void FeedbackObserver::Began() {
  busy_.emplace(feedback_);
}

void FeedbackObserver::Opening() {
  if (!busy_) return;
  busy_->ShowHourglass();
  busy_->PreventClosing();
}

void FeedbackObserver::CancelOffered() {
  if (busy_) busy_->ShowCancel();
}

void FeedbackObserver::GivenBack() {
  if (!busy_) return;
  busy_->RestoreCursor();
  busy_->AllowClosing();
}

void FeedbackObserver::Ended() {
  busy_.reset();
}

}  // namespace qm
