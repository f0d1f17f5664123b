#include "ui/message_box.h"
#include <QMessageBox>

#include "ui/bench_texts.h"
#include "ui/qtext.h"

namespace qm::bench_ui {

MsgResult ShowMessageBox(QWidget* parent, std::string_view text, MsgKind kind, MsgButtons buttons) {
  // The start values are those of a warning, so that case changes nothing.
  QMessageBox::Icon icon = QMessageBox::Warning;
  QString title = Q(text::kWarningTitle);
  switch (kind) {
    case MsgKind::Warning:
      break;
    case MsgKind::Error:
      icon = QMessageBox::Critical, title = Q(text::kErrorTitle);
      break;
    case MsgKind::Information:
      icon = QMessageBox::Information, title = Q(text::kInformationTitle);
      break;
    case MsgKind::Confirmation:
      icon = QMessageBox::Question, title = Q(text::kConfirmTitle);
      break;
  }
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  if (buttons == MsgButtons::Yes) set = QMessageBox::Yes;
  if (buttons == MsgButtons::OkCancel) set = QMessageBox::Ok | QMessageBox::Cancel;
  QMessageBox box(icon, title, Q(NormalizeLineBreaks(text)), set, parent);
  // Enter presses Cancel on a warning and OK otherwise, so going on after a warning takes a
  // deliberate choice.
  if (buttons == MsgButtons::OkCancel)
    box.setDefaultButton(kind == MsgKind::Warning ? QMessageBox::Cancel : QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::Ok:
      return MsgResult::Ok;
    // Only the OkCancel box gets here: Escape and the close box count as Cancel there, while in a
    // box with one button they press that button.
    default:
      return MsgResult::Cancel;
  }
}

void ShowPlainBox(QWidget* parent, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, "", Q(NormalizeLineBreaks(text)), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace qm::bench_ui
