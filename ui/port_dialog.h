// PortDialog: the modal dialog in which the operator chooses the serial port.
//
// Each showing lists the ports that can be opened right now, sorted, each with what it is as
// its tooltip, and selects the current port when it is listed (else the first). Its text field
// takes any name. OK probes the name: a port that does not open gives the port warning and the
// dialog stays; Cancel and Escape leave the current port as it was.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "serial/port.h"

class QComboBox;
class QPushButton;

namespace qm::bench_ui {

class PortDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PortDialog(QWidget* parent = nullptr);

  // Shows the dialog modally with current preselected. Returns the port the operator chose
  // and that opened, or nullopt after Cancel, Escape or the close box.
  std::optional<std::string> Ask(const std::string& current);

  // How ports are listed and probed: the platform's unless replaced.
  void SetPortOpener(PortOpener opener) { port_opener_ = std::move(opener); }

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void OnOk();

 private:
  void FillList();

  QComboBox* port_box_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QString current_;
  PortOpener port_opener_;
};

}  // namespace qm::bench_ui
