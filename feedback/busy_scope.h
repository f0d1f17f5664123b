// The window's busy state during a job, given back on every way out of it.
//
// The scope turns the menus off when it begins. The front end changes the rest of the window's
// state through it as the job goes on; whatever is still changed when the scope ends is
// given back: progress bar hidden, cursor restored, Cancel hidden, window closable, menus on.
// A job may give parts back earlier (before its closing message).
#pragma once

#include <optional>

#include "feedback/feedback.h"

namespace qm {

class BusyScope {
 public:
  explicit BusyScope(Feedback& feedback);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  void ShowProgress();
  void HideProgress();
  // The hourglass; the cursor it replaces is remembered the first time.
  void ShowHourglass();
  void RestoreCursor();
  void ShowCancel();
  void PreventClosing();
  void AllowClosing();

 private:
  Feedback& feedback_;
  bool progress_shown_ = false;
  std::optional<Cursor> saved_cursor_;
  bool cancel_shown_ = false;
  bool closing_prevented_ = false;
};

}  // namespace qm
