/*
 * Gives message kinds and buttons their fixed words and brings line breaks to one form, keeping no
 * state.
 */
#include "feedback/feedback.h"

#include <string>

namespace qm {

const char* KindName(MsgKind kind) {
  switch (kind) {
    case MsgKind::Warning:
      return "warning";
    case MsgKind::Error:
      return "error";
    case MsgKind::Information:
      return "information";
    case MsgKind::Confirmation:
      return "confirmation";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

const char* ButtonsName(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return "ok";
    case MsgButtons::Yes:
      return "yes";
    case MsgButtons::OkCancel:
      return "ok-cancel";
  }
  return "?";
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skipping the '\n' makes the pair one break: "a\r\nb\rc" becomes "a\nb\nc". The bounds test
      // covers a '\r' at the very end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace qm
