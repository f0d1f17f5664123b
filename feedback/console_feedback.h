// Feedback for a console program.
//
// Messages go to the error stream as "<kind>: <text>" (line breaks kept as line breaks).
// On a terminal the status text and progress show as one redrawn bar line; elsewhere each
// non-empty status text is written once as "status: <text>" and progress is not shown.
// A confirmation is answered from `answers` (a terminal) with y/yes as OK, anything else as
// Cancel; with assume_yes it is answered OK without asking; with no input it is Cancel.
// The first write to `out` that fails (nobody reads it any more) calls on_failed_output once.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "feedback/feedback.h"

namespace qm {

class ConsoleFeedback : public Feedback {
 public:
  ConsoleFeedback(std::FILE* out, bool out_is_terminal, std::FILE* answers, bool assume_yes,
                  std::function<void()> on_failed_output = {});

  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  void SetStatus(std::string_view text) override;
  void ProgressReset() override;
  void ProgressSetPosition(int position) override;
  void ProgressSetMax(int maximum) override;
  void ProgressSetStep(int step) override;
  void ProgressStepIt() override;
  void ProgressShow() override;
  void ProgressHide() override;
  Cursor GetCursor() const override { return cursor_; }
  void SetCursor(Cursor cursor) override { cursor_ = cursor; }

 private:
  void Redraw();
  void EraseBar();
  void Flush();

  std::FILE* out_;
  bool terminal_;
  std::FILE* answers_;
  bool assume_yes_;
  std::string status_;
  int position_ = 0;
  int maximum_ = 100;
  int step_ = 10;
  bool shown_ = false;
  bool drawn_ = false;
  Cursor cursor_ = Cursor::Default;
  std::function<void()> on_failed_output_;
  bool output_failed_ = false;
};

}  // namespace qm
