// A job's events as a status text, one progress bar, messages and the window's state around
// them: the bar's rules, here once for every front end that draws one (the window, the console,
// a port's line on the board).
//
// The job is under way from its first phase (reading its file, or opening the port): the bar
// shows under the phase's status from then on. It moves in twentieths of the image
// (StepProgress), and goes before the message of a cancelled step and before the closing
// message (filled first when the job was done), when the status is cleared too. A Notice, and
// the job's end, end the job for the operator. Made for one job, on the thread that runs the
// job's events.
//
// A front end draws the bar's moves. By default they keep one bar, drawn through Bar (a text
// front end); a window overrides the moves it has calls of its own for, and the hooks of its
// state (Began, Opening, CancelOffered, GivenBack, Ended).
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
  // The message as the front end shows it; returns the operator's answer.
  virtual MsgResult Show(const MessageEvent& event) = 0;
  // The code the device gave in its inquiry reply (accepted or not), for the status line.
  virtual void DeviceCode(const std::string& code) { (void)code; }

  // The bar's moves, in the order the rules make them.
  virtual void BarReset();                                       // back to 0
  virtual void BarRange(std::int64_t total, std::int64_t step);  // 0 of `total`, by `step`
  virtual void BarStep(std::int64_t position);                   // one step: at `position`
  virtual void BarFilled(std::int64_t total);                    // at the end, hidden
  virtual void BarShown(bool shown);
  // The one bar the default moves keep: at `position` of `maximum`, shown or hidden.
  virtual void Bar(std::int64_t position, std::int64_t maximum, bool shown) {
    (void)position, (void)maximum, (void)shown;
  }

  // The window's state. Began: the job is under way, before its bar; Opening: the port is
  // about to be opened (after Began for the MAC job); CancelOffered: the operator may cancel
  // from here on; GivenBack: before the closing message, once the bar went; Ended: the job is
  // over for the operator (a Notice, or its end), whatever is still changed goes back.
  virtual void Began() {}
  virtual void Opening() {}
  virtual void CancelOffered() {}
  virtual void GivenBack() {}
  virtual void Ended() { BarShown(false); }

 private:
  void Begin(const std::string& text, bool opening);
  void Set(std::int64_t position, std::int64_t maximum, bool shown);

  bool active_ = false;
  StepProgress steps_;
  std::int64_t position_ = 0;
  std::int64_t maximum_ = 100;
  bool shown_ = false;
};

}  // namespace qm
