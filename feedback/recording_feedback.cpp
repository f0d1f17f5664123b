/*
 * Logs feedback calls as text in the order they arrive and mirrors the progress bar in fields a
 * test can read. A message box is logged first, then passed to on_message, and only then answered
 * from the front of the answers queue.
 */
#include "feedback/recording_feedback.h"

#include <algorithm>

namespace qm {

MsgResult RecordingFeedback::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  Log(std::string("msg ") + KindName(kind) + " " + ButtonsName(buttons) + " " +
      NormalizeLineBreaks(text));
  if (on_message) on_message(std::string(text));
  // on_message has already run here, so an answer it queues can serve this same box.
  if (!answers.empty()) {
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  return buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
}

void RecordingFeedback::SetStatus(std::string_view text) {
  Log("status " + std::string(text));
}

void RecordingFeedback::ProgressReset() {
  position = 0;
  Log("progress reset");
}

void RecordingFeedback::ProgressSetPosition(int p) {
  position = p;
  Log("progress pos " + std::to_string(p));
}

void RecordingFeedback::ProgressSetMax(int m) {
  maximum = m;
  Log("progress max " + std::to_string(m));
}

void RecordingFeedback::ProgressSetStep(int s) {
  step = s;
  Log("progress step " + std::to_string(s));
}

void RecordingFeedback::ProgressStepIt() {
  // Capped at the maximum: from 95 with step 10 and maximum 100 the bar lands on 100.
  position = std::min(position + step, maximum);
  Log("progress stepit");
}

void RecordingFeedback::ProgressShow() {
  visible = true;
  Log("progress show");
}

void RecordingFeedback::ProgressHide() {
  visible = false;
  Log("progress hide");
}

void RecordingFeedback::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  Log(cursor == Cursor::HourGlass ? "cursor hourglass" : "cursor default");
}

std::vector<std::string> RecordingFeedback::Messages() const {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the line's start.
  for (const auto& l : lines_)
    if (l.rfind("msg ", 0) == 0) out.push_back(l);
  return out;
}

}  // namespace qm
