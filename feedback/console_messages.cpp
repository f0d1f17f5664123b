#include "feedback/console_messages.h"

#include <cstring>
#include <string>

#include "feedback/operator_texts.h"

namespace qm {

ConsoleMessages::ConsoleMessages(std::FILE* out, std::FILE* answers, bool assume_yes,
                                 std::function<void()> on_failed_output)
    : out_(out),
      answers_(answers),
      assume_yes_(assume_yes),
      on_failed_output_(std::move(on_failed_output)) {}

void ConsoleMessages::Flush() {
  if (std::fflush(out_) == 0 && !std::ferror(out_)) return;
  if (output_failed_) return;
  output_failed_ = true;
  if (on_failed_output_) on_failed_output_();
}

MsgResult ConsoleMessages::Show(std::string_view text, MsgKind kind, MsgButtons buttons) {
  const std::string body = NormalizeLineBreaks(text);
  std::fprintf(out_, "%s: %s\n", KindName(kind), body.c_str());
  // Without a question the result follows from the buttons alone.
  MsgResult result = buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
  if (buttons == MsgButtons::OkCancel) result = Answer();
  Flush();
  return result;
}

MsgResult ConsoleMessages::Answer() {
  if (assume_yes_) return MsgResult::Ok;
  if (answers_ == nullptr) return MsgResult::Cancel;
  std::fputs(std::string(text::kConfirmPrompt).c_str(), out_);
  // The prompt must leave the buffer before the read below waits for input.
  Flush();
  char line[64] = {};
  if (std::fgets(line, sizeof line, answers_) == nullptr) return MsgResult::Cancel;
  // Cuts the line end, if there is one, so that the comparisons match exactly; "Yes" or "y "
  // counts as Cancel.
  line[std::strcspn(line, "\r\n")] = '\0';
  const bool yes =
      std::strcmp(line, "y") == 0 || std::strcmp(line, "Y") == 0 || std::strcmp(line, "yes") == 0;
  return yes ? MsgResult::Ok : MsgResult::Cancel;
}

}  // namespace qm
