// Messages on a console: "<kind>: <text>" on the error stream, line breaks kept as line breaks.
//
// A confirmation is answered from `answers` (a terminal) with y/yes as OK, anything else as
// Cancel; with assume_yes it is answered OK without asking; with no input it is Cancel.
// The first write to `out` that fails (nobody reads it any more) calls on_failed_output once.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

#include "feedback/feedback.h"

namespace qm {

class ConsoleMessages {
 public:
  ConsoleMessages(std::FILE* out, std::FILE* answers, bool assume_yes,
                  std::function<void()> on_failed_output = {});

  // Writes the message (and the prompt of a confirmation that is asked); returns the answer:
  // Yes for Yes, OK for OK, and for OK / Cancel the operator's answer.
  MsgResult Show(std::string_view text, MsgKind kind, MsgButtons buttons);

  // Flushes `out`; the first failure calls on_failed_output.
  void Flush();

  std::FILE* out() const { return out_; }

 private:
  MsgResult Answer();

  std::FILE* out_;
  std::FILE* answers_;
  bool assume_yes_;
  std::function<void()> on_failed_output_;
  bool output_failed_ = false;
};

}  // namespace qm
