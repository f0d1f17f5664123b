// Feedback that records every call as a line of text, for tests.
//
// Lines: "msg <kind> <buttons> <text>" (text with line breaks as "\n"), "status <text>",
// "progress reset|pos N|max N|step N|stepit|show|hide", "cursor hourglass|default",
// "menus on|off", "cancel shown|hidden", "closable on|off".
// Message boxes answer with the next scripted answer, else Ok / Yes / Ok (for OkCancel).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "feedback/feedback.h"

namespace qm {

class RecordingFeedback : public Feedback {
 public:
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
  void SetCursor(Cursor cursor) override;
  void SetMenusEnabled(bool enabled) override { Log(enabled ? "menus on" : "menus off"); }
  void SetCancelVisible(bool shown) override { Log(shown ? "cancel shown" : "cancel hidden"); }
  void SetClosable(bool closable) override { Log(closable ? "closable on" : "closable off"); }

  // Recorded lines, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  // Only the "msg ..." lines.
  std::vector<std::string> Messages() const;
  void Clear() { lines_.clear(); }

  // Answers for the next message boxes, in order.
  std::deque<MsgResult> answers;
  // Called with every message box's text (after it is recorded).
  std::function<void(const std::string& text)> on_message;

  int position = 0;
  int maximum = 100;
  int step = 10;
  bool visible = false;

 private:
  void Log(std::string line) { lines_.push_back(std::move(line)); }
  std::vector<std::string> lines_;
  Cursor cursor_ = Cursor::Default;
};

}  // namespace qm
