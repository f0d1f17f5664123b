// TMainForm: the main window and the Qt operator feedback of the core.
//
// A narrow strip: menu bar, a progress bar with the red status text drawn inside it, and a
// Cancel button. Idle: menus enabled (Send and Mac once a port was chosen), progress and
// Cancel hidden. Busy (a job talks to the device): menus disabled, no close box, and the
// window refuses to close.
#pragma once

#include <QMainWindow>

#include "feedback/feedback.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace qm::ui {

class TFm_SelPort;
class TFormEnterMac;

class TMainForm : public QMainWindow, public Feedback {
  Q_OBJECT
 public:
  TMainForm();

  // The other two windows, created after this one.
  void SetDialogs(TFm_SelPort* sel_port, TFormEnterMac* enter_mac);

  // Feedback
  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  void SetStatus(std::string_view text) override;
  void ProgressReset() override;
  void ProgressSetPosition(int position) override;
  void ProgressSetMax(int maximum) override;
  void ProgressSetStep(int step) override;
  void ProgressStepIt() override;
  void ProgressShow() override;
  void ProgressHide() override;
  Cursor GetCursor() const override { return cursor_; }
  void SetCursor(Cursor cursor) override;
  void ProcessEvents() override;
  void DisableMenus() override;
  void EnableMenus() override;
  void ShowCancelButton() override;
  void SetCloseButton(bool shown) override;

  // Controls
  QLabel* Message;
  QProgressBar* ProgressBar;
  QPushButton* BtCancel;
  QMenu* File1;
  QAction* Send1;
  QAction* Mac1;
  QAction* Quit1;
  QAction* Port1;
  QAction* About1;
  QFileDialog* OpenDialog1;

  // Handlers
  void Send1Click();
  void Mac1Click();
  void Quit1Click();
  void Port1Click();
  void About1Click();
  void BtCancelClick();

  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();  // first-paint rule

  TFm_SelPort* sel_port_ = nullptr;
  TFormEnterMac* enter_mac_ = nullptr;
  QWidget* client_ = nullptr;
  bool first_paint_ = true;
  bool busy_ = false;
  bool in_job_ = false;
  int step_ = 10;
  Cursor cursor_ = Cursor::Default;
};

}  // namespace qm::ui
