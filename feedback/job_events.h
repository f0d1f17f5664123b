// What a running job tells whoever watches it: typed events, in the order they happen.
//
// A job calls its observer on the job's own thread: phases as the job moves on, the image
// bytes acknowledged so far, messages that wait for the operator's answer, and its report
// when it has ended. While the job waits on the line or a file, the observer also hears a
// heartbeat at least every 50 ms (it may come from another thread; see the engine). An
// observer that draws a window marshals to its own thread; the core never pumps events.
#pragma once

#include <cstdint>
#include <string>

#include "boot/outcome.h"
#include "feedback/feedback.h"
#include "feedback/job_report.h"

namespace qm {

// Where a job is. Each phase is entered at most once per job, in this order; a job may end
// from any of them. Connecting alone comes again while synchronisation waits for a board,
// each time with the countdown's status, and once more with the preparing status when a
// device answers.
enum class JobPhase {
  ReadingFile,  // the program file is read; text: its status ("ファイル読み込み中 (format)")
  Opening,      // the port is opened and set up; text: the MAC job's preparing status
  Draining,     // the line is drained before the first synchronisation byte
  Connecting,   // synchronisation, set-up and the erase wait; text: the preparing status
  Programming,  // records go out; text: the writing status; bytes events follow
  Ending,       // the outcome is known; the step's and the closing messages follow
};

struct PhaseEvent {
  JobPhase phase;
  std::string text;          // the status text for this phase; empty keeps the one shown
  std::int64_t total = 0;    // Programming: the image bytes to send
  bool cancellable = false;  // Draining: the operator is offered Cancel from here on
};

// After each acknowledged record: the image bytes the device has taken, of `total`.
struct BytesEvent {
  std::int64_t sent = 0;
  std::int64_t total = 0;
};

// Why a message is shown.
enum class MessageRole {
  Question,  // asked before anything is sent (the MAC job's confirmation, a used MAC)
  Step,      // the message of the step that ended the job
  Closing,   // the job's last message ("...完了しました" or "...中断しました")
  Notice,    // the ledger's word around the job: a refusal, an end it did not record
};

struct MessageEvent {
  MessageRole role;
  MsgKind kind;
  MsgButtons buttons;
  std::string text;  // may hold "\r" line breaks
  Result outcome;    // the step's outcome (Step and Closing)
};

class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void OnPhase(const PhaseEvent& event) = 0;
  virtual void OnBytes(const BytesEvent& event) = 0;
  // Blocks the job until the operator answers; returns the button pressed.
  virtual MsgResult OnMessage(const MessageEvent& event) = 0;
  // The inquiry read the device's code (accepted or not), during Connecting; at most once.
  virtual void OnDeviceCode(const std::string& code) { (void)code; }
  // The job is alive and waiting; nothing to draw unless the observer wants to.
  virtual void OnHeartbeat() {}
  // The job has ended and released its port; called once, last.
  virtual void OnFinished(const JobReport& report) = 0;
};

}  // namespace qm
