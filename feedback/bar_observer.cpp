#include "feedback/bar_observer.h"

#include "feedback/event_texts.h"

namespace qm {

void BarObserver::Set(std::int64_t position, std::int64_t maximum, bool shown) {
  position_ = position;
  maximum_ = maximum;
  shown_ = shown;
  Bar(position, maximum, shown);
}

void BarObserver::Begin(const std::string& text) {
  active_ = true;
  Set(0, maximum_, shown_);
  Status(text);
  Set(position_, maximum_, true);
}

void BarObserver::Hide() {
  Set(position_, maximum_, false);
}

void BarObserver::OnPhase(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::ReadingFile:
      Begin(StatusText(event));
      return;
    case JobPhase::Opening:
      if (!active_) Begin(StatusText(event));  // the write job is under way since it read its file
      return;
    case JobPhase::Draining:
    case JobPhase::Ending:
      return;
    case JobPhase::Connecting:
      Status(StatusText(event));
      return;
    case JobPhase::Programming:
      steps_ = StepProgress(event.total);
      Set(0, maximum_, shown_);  // the bar empties, takes the image's size, then the status
      Set(0, event.total, shown_);
      Status(StatusText(event));
      return;
  }
}

void BarObserver::OnBytes(const BytesEvent& event) {
  if (steps_.Sent(event.sent)) Set(steps_.position(), maximum_, shown_);
}

MsgResult BarObserver::OnMessage(const MessageEvent& event) {
  if (event.role == MessageRole::Notice) {
    active_ = false;
    Hide();
  }
  if (active_) {
    if (event.role == MessageRole::Step && event.outcome.outcome == Outcome::Cancelled) Hide();
    if (event.role == MessageRole::Closing) {
      Hide();
      if (event.outcome.done()) Set(steps_.total(), maximum_, false);
      Status("");
    }
  }
  return Show(event);
}

void BarObserver::OnFinished(const JobReport& /*report*/) {
  active_ = false;
  Hide();
}

}  // namespace qm
