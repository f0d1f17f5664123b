/*
 * Lets the operator enter three short hex fields in a modal dialog and leaves the text in them for
 * the caller to read once exec() has returned. Typed characters pass the event filter before a
 * field sees them, and OK checks all three texts again because pasted text does not pass that
 * filter. Cancel and Escape empty the fields, which TMainForm::Mac1Click takes as nothing to send.
 */
#include "ui/enter_mac.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "feedback/texts.h"
#include "image/hex_text.h"
#include "ui/message_box.h"
#include "ui/qtext.h"

namespace qm::ui {

TFormEnterMac::TFormEnterMac(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(Q(text::kMacCaption));
  setFixedSize(192, 73);
  setModal(true);
  Label1 = new QLabel(Q(text::kMacPrefixLabel), this);
  Label1->move(10, 11);
  // A font that draws the prefix wider than the design font (44 px) would run it under the
  // first field: the fields and colons then move right by the overflow.
  const int shift = std::max(0, 10 + Label1->sizeHint().width() + 1 - 54);
  Label2 = new QLabel(":", this);
  Label2->move(82 + shift, 12);
  Label3 = new QLabel(":", this);
  Label3->move(114 + shift, 12);
  // A 50 px prefix gives 10 + 50 + 1 - 54 = 7, so the fields start at 61, 93 and 125.
  const int x[] = {54 + shift, 86 + shift, 118 + shift};
  QLineEdit** edits[] = {&EditMAC3, &EditMAC4, &EditMAC5};
  for (int i = 0; i < 3; ++i) {
    QLineEdit* e = new QLineEdit(this);
    e->setGeometry(x[i], 8, 25, 20);
    e->setMaxLength(2);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    e->installEventFilter(this);
    *edits[i] = e;
  }
  BtnOK = new QPushButton("OK", this);
  BtnOK->setGeometry(6, 38, 75, 25);
  BtnCancel = new QPushButton(Q(text::kCancelCaption), this);
  BtnCancel->setGeometry(94, 38, 75, 25);
  BtnOK->setDefault(true);
  connect(BtnOK, &QPushButton::clicked, this, &TFormEnterMac::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormEnterMac::BtnCancelClick);
}

bool TFormEnterMac::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == EditMAC3 || watched == EditMAC4 || watched == EditMAC5)) {
    // Keys that yield no text, such as the arrows, skip the check and reach the field.
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() == 1) {
      const QChar c = typed[0];
      // The range test comes first, so that IsHexChar is only asked about ASCII characters.
      const bool passes = c == QChar(8) || (c.unicode() < 128 && IsHexChar(c.toLatin1()));
      if (!passes) return true;  // discarded: the field does not change
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormEnterMac::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The caller reads the fields whatever the dialog's result, so closing alone would not cancel.
    ClearFields();
    QDialog::reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormEnterMac::BtnOKClick() {
  // The first field that fails ends the check, so one press of OK gives at most one warning.
  for (QLineEdit* e : {EditMAC3, EditMAC4, EditMAC5}) {
    if (!IsHexText(e->text().toStdString())) {
      ShowMessageBox(this, text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
      return;
    }
  }
  accept();
}

void TFormEnterMac::BtnCancelClick() {
  ClearFields();
  QDialog::reject();
}

void TFormEnterMac::ClearFields() {
  EditMAC3->clear();
  EditMAC4->clear();
  EditMAC5->clear();
}

}  // namespace qm::ui
