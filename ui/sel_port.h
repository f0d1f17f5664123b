// TFm_SelPort: the modal dialog in which the operator chooses the serial port. Its combo
// box's text is the current port that the jobs use.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;

namespace qm::ui {

class TFm_SelPort : public QDialog {
  Q_OBJECT
 public:
  explicit TFm_SelPort(QWidget* parent = nullptr);

  // The current port: the combo box's text.
  QString CurrentPort() const;

  // Called when OK finds the port usable (the main window enables its job commands).
  std::function<void()> on_port_chosen;

  QComboBox* ComboBox1;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

  void BtnOKClick();
  void BtnCancelClick();
  // Rebuilds the list: the ports that open now, sorted; selects the current port when it is
  // listed, else the first.
  void FormActivate();

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  // Cancel and Escape: the current port stays what it was before this showing.
  void reject() override;

 private:
  QString previous_;
};

}  // namespace qm::ui
