// A job's events as calls on a Feedback (the window's widget set, or a console that behaves
// like one), by the bar's rules (bar_observer.h): status texts, the progress bar in twentieths
// of the image, the busy cursor, the window's state switches and the message boxes, in the
// order the operator has always seen them.
//
// Made for one job at a time, on the thread that runs the job's events.
#pragma once

#include <optional>

#include "feedback/bar_observer.h"
#include "feedback/busy_scope.h"
#include "feedback/feedback.h"

namespace qm {

class FeedbackObserver final : public BarObserver {
 public:
  explicit FeedbackObserver(Feedback& feedback) : feedback_(feedback) {}

 private:
  void Status(const std::string& text) override;
  MsgResult Show(const MessageEvent& event) override;
  void BarReset() override;
  void BarRange(std::int64_t total, std::int64_t step) override;
  void BarStep(std::int64_t position) override;
  void BarFilled(std::int64_t total) override;
  void BarShown(bool shown) override;
  // Busy from the first phase on: menus off; the hourglass and no closing once the port opens.
  void Began() override;
  void Opening() override;
  void CancelOffered() override;
  void GivenBack() override;
  void Ended() override;

  Feedback& feedback_;
  std::optional<BusyScope> busy_;
};

}  // namespace qm
