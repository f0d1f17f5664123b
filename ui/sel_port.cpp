/*
 * Lets the operator pick or type a port and keeps the choice in the combo box itself. A showing
 * saves the text in previous_ and rebuilds the list; OK probes the name, calls on_port_chosen and
 * closes, while Cancel puts the saved text back.
 */
#include "ui/sel_port.h"

#include <QComboBox>
#include <QPushButton>

#include "feedback/texts.h"
#include "serial/com_func.h"
#include "serial/port_list.h"
#include "ui/message_box.h"
#include "ui/qtext.h"

namespace qm::ui {

TFm_SelPort::TFm_SelPort(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(Q(text::kSelPortCaption));
  setFixedSize(225, 83);
  setModal(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  // Wider than the 73 px of COM names: POSIX names such as /dev/ttyUSB0 are longer.
  ComboBox1->setGeometry(24, 32, 106, 20);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  BtnOK = new QPushButton("OK", this);
  BtnOK->setGeometry(136, 16, 83, 25);
  BtnCancel = new QPushButton(Q(text::kCancelCaption), this);
  BtnCancel->setGeometry(136, 48, 83, 25);
  BtnOK->setDefault(true);
  connect(BtnOK, &QPushButton::clicked, this, &TFm_SelPort::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFm_SelPort::BtnCancelClick);
}

QString TFm_SelPort::CurrentPort() const {
  return ComboBox1->currentText();
}

void TFm_SelPort::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFm_SelPort::FormActivate() {
  // Saved before clear(), which also wipes the edit text. If COM7 was current but is no longer
  // listed, the first listed port is selected instead; with an empty list the text stays empty.
  previous_ = ComboBox1->currentText();
  ComboBox1->clear();
  for (const auto& port : ListPorts()) ComboBox1->addItem(QString::fromStdString(port));
  int index = ComboBox1->findText(previous_);
  if (index < 0 && ComboBox1->count() > 0) index = 0;
  ComboBox1->setCurrentIndex(index);
  if (index < 0) ComboBox1->setEditText("");
}

void TFm_SelPort::BtnOKClick() {
  if (!ProbePort(ComboBox1->currentText().toStdString())) {
    ShowMessageBox(this, text::kPortUnusable, MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  // Runs while the dialog is still open; CurrentPort() already gives the probed name.
  if (on_port_chosen) on_port_chosen();
  accept();
}

void TFm_SelPort::BtnCancelClick() {
  reject();
}

void TFm_SelPort::reject() {
  // FormActivate may have selected another port, so the old name is written back even if it is not
  // in the list.
  ComboBox1->setEditText(previous_);
  QDialog::reject();
}

}  // namespace qm::ui
