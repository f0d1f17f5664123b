// A job's events as a status text, one progress bar and messages: what a text front end (the
// console, a port's line on the board) draws, with the bar's bookkeeping done here once.
//
// The bar shows from the job's first phase (reading its file, or opening the port) and goes
// before the message of a cancelled step and before the closing message; it moves in
// twentieths of the image (StepProgress). A Notice ends the job for the operator first.
// Made for one job, on the thread that runs the job's events.
#pragma once

#include <cstdint>
#include <string>

#include "feedback/job_events.h"
#include "feedback/step_progress.h"

namespace qm {

class BarObserver : public JobObserver {
 public:
  void OnPhase(const PhaseEvent& event) final;
  void OnBytes(const BytesEvent& event) final;
  MsgResult OnMessage(const MessageEvent& event) final;
  void OnDeviceCode(const std::string& code) final { DeviceCode(code); }
  void OnFinished(const JobReport& report) final;

 protected:
  // The status text; empty clears it.
  virtual void Status(const std::string& text) = 0;
  // The bar at `position` of `maximum`, shown or hidden.
  virtual void Bar(std::int64_t position, std::int64_t maximum, bool shown) = 0;
  // The message as the front end shows it; returns the operator's answer.
  virtual MsgResult Show(const MessageEvent& event) = 0;
  // The code the device gave in its inquiry reply (accepted or not), for the status line.
  virtual void DeviceCode(const std::string& code) { (void)code; }

 private:
  void Begin(const std::string& text);
  void Hide();
  void Set(std::int64_t position, std::int64_t maximum, bool shown);

  bool active_ = false;
  StepProgress steps_;
  std::int64_t position_ = 0;
  std::int64_t maximum_ = 100;
  bool shown_ = false;
};

}  // namespace qm
