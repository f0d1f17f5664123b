#include "ui/port_dialog.h"

#include <QComboBox>
#include <QPushButton>

#include "serial/platform_port.h"
#include "serial/port_description.h"
#include "serial/port_list.h"
#include "serial/port_setup.h"
#include "ui/bench_texts.h"
#include "ui/message_box.h"
#include "ui/qtext.h"

namespace qm::bench_ui {

namespace {

// What the port is, and its stable name when it has one; empty when nothing is known.
std::string ToolTip(const std::string& name) {
  const PortDescription port = DescribePort(name);
  std::string tip = DescriptionText(port);
  if (!port.stable_name.empty() && port.stable_name != name)
    tip += (tip.empty() ? "" : "\n") + port.stable_name;
  return tip;
}

}  // namespace

PortDialog::PortDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      port_opener_(OpenPlatformPort) {
  setWindowTitle(Q(text::kPortDialogCaption));
  setFixedSize(225, 83);
  setModal(true);
  port_box_ = new QComboBox(this);
  port_box_->setObjectName("portBox");
  port_box_->setEditable(true);
  // Wider than the 73 px of COM names: POSIX names such as /dev/ttyUSB0 are longer.
  port_box_->setGeometry(24, 32, 106, 20);
  port_box_->setInsertPolicy(QComboBox::NoInsert);
  // No inline completion: it would take the first Enter on the preselected name for itself
  // instead of letting it press OK.
  port_box_->setCompleter(nullptr);
  ok_button_ = new QPushButton(Q(text::kOkCaption), this);
  ok_button_->setObjectName("okButton");
  ok_button_->setGeometry(136, 16, 83, 25);
  cancel_button_ = new QPushButton(Q(text::kCancelCaption), this);
  cancel_button_->setObjectName("cancelButton");
  cancel_button_->setGeometry(136, 48, 83, 25);
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &PortDialog::OnOk);
  connect(cancel_button_, &QPushButton::clicked, this, &PortDialog::reject);
}

std::optional<std::string> PortDialog::Ask(const std::string& current) {
  current_ = QString::fromStdString(current);
  if (exec() != QDialog::Accepted) return std::nullopt;
  return port_box_->currentText().toStdString();
}

void PortDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Filled on each showing, not on each activation: closing the dialog's own warning box
  // must not wipe a name the operator typed.
  FillList();
}

void PortDialog::FillList() {
  port_box_->clear();
  for (const auto& port : ListPorts(port_opener_)) {
    port_box_->addItem(QString::fromStdString(port));
    port_box_->setItemData(port_box_->count() - 1, QString::fromStdString(ToolTip(port)),
                           Qt::ToolTipRole);
  }
  int index = port_box_->findText(current_);
  if (index < 0 && port_box_->count() > 0) index = 0;
  port_box_->setCurrentIndex(index);
  if (index < 0) port_box_->setEditText("");
  port_box_->setFocus(Qt::OtherFocusReason);
}

void PortDialog::OnOk() {
  if (!ProbePort(port_box_->currentText().toStdString(), port_opener_)) {
    ShowMessageBox(this, text::kPortUnusable, MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  accept();
}

}  // namespace qm::bench_ui
