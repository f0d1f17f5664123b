// A job's events as calls on a Feedback (the window's widget set, or a console that behaves
// like one): status texts, the progress bar in twentieths of the image, the busy cursor, the
// window's state switches and the message boxes, in the order the operator has always seen
// them. Heartbeats draw nothing.
//
// Made for one job at a time, on the thread that runs the job's events (OnHeartbeat is the
// only call from elsewhere and touches nothing).
#pragma once

#include <optional>

#include "feedback/busy_scope.h"
#include "feedback/feedback.h"
#include "feedback/job_events.h"
#include "feedback/step_progress.h"

namespace qm {

class FeedbackObserver : public JobObserver {
 public:
  explicit FeedbackObserver(Feedback& feedback) : feedback_(feedback) {}

  void OnPhase(const PhaseEvent& event) override;
  // One step (a twentieth of the image) at most per acknowledged record, once the bytes sent
  // pass the next step.
  void OnBytes(const BytesEvent& event) override;
  MsgResult OnMessage(const MessageEvent& event) override;
  void OnFinished(const JobReport& report) override;

 private:
  // Busy from the first phase on: menus off, then the progress bar under the phase's text.
  void BeginBusy(const std::string& text);

  void Show(const PhaseEvent& event);

  Feedback& feedback_;
  std::optional<BusyScope> busy_;
  StepProgress steps_;
};

}  // namespace qm
