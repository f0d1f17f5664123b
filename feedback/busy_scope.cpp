/*
 * Records each change made to the window's busy state so that the destructor can undo what is
 * still in force, including when an exception leaves the job.
 */
#include "feedback/busy_scope.h"

namespace qm {

BusyScope::BusyScope(Feedback& feedback) : feedback_(feedback) {
  feedback_.SetMenusEnabled(false);
}

BusyScope::~BusyScope() {
  HideProgress();
  RestoreCursor();
  if (cancel_shown_) feedback_.SetCancelVisible(false);
  AllowClosing();
  feedback_.SetMenusEnabled(true);
}

void BusyScope::ShowProgress() {
  feedback_.ProgressShow();
  progress_shown_ = true;
}

void BusyScope::HideProgress() {
  // The flag makes a second call harmless, so a part given back early is not given back again by
  // the destructor.
  if (!progress_shown_) return;
  feedback_.ProgressHide();
  progress_shown_ = false;
}

void BusyScope::ShowHourglass() {
  // A repeated call must not save the hourglass as the cursor to restore.
  if (!saved_cursor_) saved_cursor_ = feedback_.GetCursor();
  feedback_.SetCursor(Cursor::HourGlass);
}

void BusyScope::RestoreCursor() {
  if (!saved_cursor_) return;
  feedback_.SetCursor(*saved_cursor_);
  saved_cursor_.reset();
}

void BusyScope::ShowCancel() {
  feedback_.SetCancelVisible(true);
  cancel_shown_ = true;
}

void BusyScope::PreventClosing() {
  feedback_.SetClosable(false);
  closing_prevented_ = true;
}

void BusyScope::AllowClosing() {
  if (!closing_prevented_) return;
  feedback_.SetClosable(true);
  closing_prevented_ = false;
}

}  // namespace qm
