#include "feedback/bar_observer.h"

#include "feedback/event_texts.h"

namespace qm {

void BarObserver::Set(std::int64_t position, std::int64_t maximum, bool shown) {
  position_ = position;
  maximum_ = maximum;
  shown_ = shown;
  Bar(position, maximum, shown);
}

void BarObserver::BarReset() {
  Set(0, maximum_, shown_);
}

void BarObserver::BarRange(std::int64_t total, std::int64_t /*step*/) {
  Set(0, maximum_, shown_);  // the bar empties, then takes the image's size
  Set(0, total, shown_);
}

void BarObserver::BarStep(std::int64_t position) {
  Set(position, maximum_, shown_);
}

void BarObserver::BarFilled(std::int64_t total) {
  Set(total, maximum_, false);
}

void BarObserver::BarShown(bool shown) {
  Set(position_, maximum_, shown);
}

void BarObserver::Begin(const std::string& text, bool opening) {
  active_ = true;
  Began();
  if (opening) Opening();
  BarReset();
  Status(text);
  BarShown(true);
}

void BarObserver::OnPhase(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::ReadingFile:
      Begin(StatusText(event), false);
      return;
    case JobPhase::Opening:
      if (active_)  // the write job is under way since it read its file
        Opening();
      else
        Begin(StatusText(event), true);
      return;
    case JobPhase::Draining:
      if (event.cancellable && active_) CancelOffered();
      return;
    case JobPhase::Ending:
      return;
    case JobPhase::Connecting:
      Status(StatusText(event));
      return;
    case JobPhase::Programming:
      steps_ = StepProgress(event.total);
      BarRange(event.total, steps_.step());
      Status(StatusText(event));
      return;
  }
}

void BarObserver::OnBytes(const BytesEvent& event) {
  if (steps_.Sent(event.sent)) BarStep(steps_.position());
}

MsgResult BarObserver::OnMessage(const MessageEvent& event) {
  if (event.role == MessageRole::Notice) {
    active_ = false;
    Ended();
  }
  if (active_) {
    if (event.role == MessageRole::Step && event.outcome.outcome == Outcome::Cancelled)
      BarShown(false);                         // before its error box
    if (event.role == MessageRole::Closing) {  // the window is given back before it
      BarShown(false);
      if (event.outcome.done()) BarFilled(steps_.total());
      GivenBack();
      Status("");
    }
  }
  return Show(event);
}

void BarObserver::OnFinished(const JobReport& /*report*/) {
  active_ = false;
  Ended();
}

}  // namespace qm
