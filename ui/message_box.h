// The platform's modal message box, with the kinds and buttons the operator texts use.
#pragma once

#include <string_view>

#include "feedback/feedback.h"

class QWidget;

namespace qm::bench_ui {

// Shows a modal box over parent ("\r" and "\r\n" are line breaks) and returns the button.
MsgResult ShowMessageBox(QWidget* parent, std::string_view text, MsgKind kind, MsgButtons buttons);

// The plain box of About: a text and an OK button, no icon.
void ShowPlainBox(QWidget* parent, std::string_view text);

}  // namespace qm::bench_ui
