// Operator feedback: the widget set a job's events are drawn on (feedback_observer.h).
//
// The core never prints. A FeedbackObserver turns a job's events into calls on a Feedback
// object: modal messages, the status text, the progress bar, the busy cursor, the window's
// state. The bench window (MainWindow, on its UI thread behind a QueuedJobObserver) and the
// tests (RecordingFeedback) supply one; the command line and the station observe the events
// themselves. Every call is made on the thread the observer is called on.
#pragma once

#include <string>
#include <string_view>

namespace qm {

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, Yes, OkCancel };
enum class MsgResult { Ok, Yes, Cancel };
enum class Cursor { Default, HourGlass };

class Feedback {
 public:
  virtual ~Feedback() = default;

  // Modal message box of a kind with buttons; returns the button pressed. Texts may hold
  // "\r" or "\r\n" as line breaks. With OK / Cancel, a Confirmation's default button is OK and
  // a Warning's is Cancel (a question before something rarely wanted: Enter alone cancels).
  virtual MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) = 0;

  // Status text drawn inside the progress bar; empty text clears it.
  virtual void SetStatus(std::string_view text) = 0;

  // Progress bar: minimum is 0. Reset sets the position to 0; StepIt adds the step size.
  virtual void ProgressReset() = 0;
  virtual void ProgressSetPosition(int position) = 0;
  virtual void ProgressSetMax(int maximum) = 0;
  virtual void ProgressSetStep(int step) = 0;
  virtual void ProgressStepIt() = 0;
  virtual void ProgressShow() = 0;
  virtual void ProgressHide() = 0;

  // Screen cursor: read it to restore it later.
  virtual Cursor GetCursor() const = 0;
  virtual void SetCursor(Cursor cursor) = 0;

  // Window state switched by the jobs. A front end without windows ignores them.
  // The menu commands (Send, Mac, Port, About, Quit) all on or all off.
  virtual void SetMenusEnabled(bool /*enabled*/) {}
  // The Cancel button.
  virtual void SetCancelVisible(bool /*visible*/) {}
  // Whether the operator may close the window: its close box, and closing at all.
  virtual void SetClosable(bool /*closable*/) {}
};

// Names of kinds and buttons ("warning", "ok-cancel", ...) for text front ends and logs.
const char* KindName(MsgKind kind);
const char* ButtonsName(MsgButtons buttons);

// Returns the text with every "\r\n" or lone "\r" turned into "\n".
std::string NormalizeLineBreaks(std::string_view text);

}  // namespace qm
