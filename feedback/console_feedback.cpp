/*
 * Writes messages, status and a progress bar to one stream. On a terminal the bar occupies the
 * current line: messages erase it, print, and let Redraw bring it back. shown_ says the bar is
 * wanted, drawn_ that it is on the screen now. Output passes through Flush, where a failed write
 * is noticed.
 */
#include "feedback/console_feedback.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "feedback/texts.h"

namespace qm {

ConsoleFeedback::ConsoleFeedback(std::FILE* out, bool out_is_terminal, std::FILE* answers,
                                 bool assume_yes, std::function<void()> on_failed_output)
    : out_(out),
      terminal_(out_is_terminal),
      answers_(answers),
      assume_yes_(assume_yes),
      on_failed_output_(std::move(on_failed_output)) {}

void ConsoleFeedback::Flush() {
  // ferror stays set after an earlier failed write, so a failure is seen even if this flush
  // succeeds. output_failed_ is set before the callback, which keeps it to one call.
  if (std::fflush(out_) == 0 && !std::ferror(out_)) return;
  if (output_failed_) return;
  output_failed_ = true;
  if (on_failed_output_) on_failed_output_();
}

MsgResult ConsoleFeedback::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  EraseBar();
  std::string body = NormalizeLineBreaks(text);
  std::fprintf(out_, "%s: %s\n", KindName(kind), body.c_str());
  MsgResult result = buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
  if (buttons == MsgButtons::OkCancel) {
    if (assume_yes_) {
      // Assumed consent is tested first, so it works without any input to read from.
      result = MsgResult::Ok;
    } else if (answers_ == nullptr) {
      result = MsgResult::Cancel;
    } else {
      std::fputs(std::string(text::kConfirmPrompt).c_str(), out_);
      Flush();
      char line[64] = {};
      // Cancel stands unless a yes is read, so end of input also cancels.
      result = MsgResult::Cancel;
      if (std::fgets(line, sizeof line, answers_) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strcmp(line, "y") == 0 || std::strcmp(line, "Y") == 0 ||
            std::strcmp(line, "yes") == 0)
          result = MsgResult::Ok;
      }
    }
  }
  Flush();
  Redraw();
  return result;
}

void ConsoleFeedback::SetStatus(std::string_view text) {
  status_ = std::string(text);
  if (!terminal_) {
    if (!status_.empty()) std::fprintf(out_, "status: %s\n", status_.c_str());
    Flush();
    return;
  }
  // With the bar hidden this prints nothing; the text is kept until the bar is shown.
  Redraw();
}

void ConsoleFeedback::ProgressReset() {
  position_ = 0;
  Redraw();
}

void ConsoleFeedback::ProgressSetPosition(int position) {
  position_ = position;
  Redraw();
}

void ConsoleFeedback::ProgressSetMax(int maximum) {
  maximum_ = maximum;
  Redraw();
}

void ConsoleFeedback::ProgressSetStep(int step) {
  step_ = step;
}

void ConsoleFeedback::ProgressStepIt() {
  // Stepping stops at the maximum: 95 plus a step of 10 gives 100.
  position_ = std::min(position_ + step_, maximum_);
  Redraw();
}

void ConsoleFeedback::ProgressShow() {
  shown_ = true;
  Redraw();
}

void ConsoleFeedback::ProgressHide() {
  EraseBar();
  shown_ = false;
}

void ConsoleFeedback::EraseBar() {
  if (!terminal_ || !drawn_) return;
  // Returns to the start of the line and clears it to the end.
  std::fputs("\r\033[K", out_);
  Flush();
  drawn_ = false;
}

void ConsoleFeedback::Redraw() {
  if (!terminal_ || !shown_) return;
  constexpr int kWidth = 30;
  // Position 50 of 200 fills 50 * 30 / 200 = 7 of 30 cells and shows 25%. The product is taken in
  // long long so large positions do not overflow, and a maximum of 0 gives an empty bar.
  int filled =
      maximum_ > 0 ? static_cast<int>(static_cast<long long>(position_) * kWidth / maximum_) : 0;
  filled = std::clamp(filled, 0, kWidth);
  int percent =
      maximum_ > 0 ? static_cast<int>(static_cast<long long>(position_) * 100 / maximum_) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(out_, "\r\033[K[%s] %3d%% %s", bar.c_str(), std::clamp(percent, 0, 100),
               status_.c_str());
  Flush();
  drawn_ = true;
}

}  // namespace qm
