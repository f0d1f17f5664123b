// TFormEnterMac: the modal dialog for the last three bytes of the MAC address. It only
// collects and checks text; the fields keep their text between showings unless Cancel or
// Escape clears them.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::ui {

class TFormEnterMac : public QDialog {
  Q_OBJECT
 public:
  explicit TFormEnterMac(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* EditMAC3;
  QLabel* Label2;
  QLineEdit* EditMAC4;
  QLabel* Label3;
  QLineEdit* EditMAC5;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

  void BtnOKClick();      // all three fields hex: close; else the warning, stay open
  void BtnCancelClick();  // clear the fields and close

 protected:
  // Key filter of the three fields: backspace and hex digits pass, other characters do not.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape clears the fields and closes.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ClearFields();
};

}  // namespace qm::ui
