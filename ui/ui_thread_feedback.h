// UiThreadFeedback: the Feedback a job on a worker thread talks to. Every call is handed to the
// window's own Feedback on the window's (UI) thread, and the job waits until it has run there:
// a message box is modal on the UI thread and its answer comes back to the job.
#pragma once

#include "feedback/feedback.h"

class QObject;

namespace qm::ui {

class UiThreadFeedback final : public Feedback {
 public:
  // Calls go to `target` on the thread `context` lives in. Both must outlive this object, and
  // that thread must run its event loop while a call waits (a call made on that thread itself
  // runs at once).
  UiThreadFeedback(QObject& context, Feedback& target) : context_(context), target_(target) {}

  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  void SetStatus(std::string_view text) override;
  void ProgressReset() override;
  void ProgressSetPosition(int position) override;
  void ProgressSetMax(int maximum) override;
  void ProgressSetStep(int step) override;
  void ProgressStepIt() override;
  void ProgressShow() override;
  void ProgressHide() override;
  Cursor GetCursor() const override;
  void SetCursor(Cursor cursor) override;
  // Does nothing: the UI thread serves its own events while the job runs.
  void SetMenusEnabled(bool enabled) override;
  void SetCancelVisible(bool visible) override;
  void SetClosable(bool closable) override;

 private:
  QObject& context_;
  Feedback& target_;
};

}  // namespace qm::ui
