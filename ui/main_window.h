// MainWindow: the writer's main window and the Qt operator feedback of the core.
//
// A narrow strip: the menu bar (File: Send, Mac, Quit; Port; About), a progress bar with the
// red status text drawn inside it, and a Cancel button. Idle: menus enabled (Send and Mac once
// a port was chosen), progress and Cancel hidden. Busy (a job talks to the device): menus
// disabled, no close box, and the window refuses to close. The port dialog comes up after the
// first paint and from Port.
//
// Each job runs on a thread of its own (RunJob, JobThread) and this window observes it on its
// own thread as the events come (a FeedbackObserver behind a QueuedJobObserver): the window
// paints and serves Cancel (click, or Space on the focused button) in every phase, its message
// boxes are modal and a question's answer goes back to the job. The window never moves while
// its close box comes and goes.
#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>

#include "boot/mac_suffix.h"
#include "feedback/feedback.h"
#include "feedback/feedback_observer.h"
#include "job/job_context.h"
#include "serial/port.h"
#include "ui/job_thread.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qm::bench_ui {

class PortDialog;
class MacDialog;

class MainWindow : public QMainWindow, public Feedback {
  Q_OBJECT
 public:
  MainWindow();

  // The two dialogs, created after this window.
  void SetDialogs(PortDialog* port_dialog, MacDialog* mac_dialog);

  // How the jobs and the port dialog open ports: the platform's unless replaced (tests put an
  // in-process device here). Call after SetDialogs.
  void SetPortOpener(PortOpener opener);

  // The port the jobs use: the last one the port dialog accepted (empty before).
  const std::string& port() const { return port_; }
  // True while a job talks to the device (the window refuses to close).
  bool busy() const { return busy_; }
  // True from a job's start until the window has drawn its last event (boxes included).
  bool in_job() const { return job_thread_.running(); }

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
  void SetMenusEnabled(bool enabled) override;
  void SetCancelVisible(bool visible) override;
  void SetClosable(bool closable) override;

 public slots:
  void OnSend();  // the write job: file dialog, then the job
  void OnMac();   // the MAC job: MAC dialog, then the job
  void OnPort();  // the port dialog
  void OnAbout();
  void OnCancel();  // asks the running job to stop

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChoosePort();
  // The file dialog: the file chosen, or nullopt when the operator cancelled.
  std::optional<std::string> ChooseFile();
  // Starts one job off this thread (none other may run) with a fresh CancelToken, a context
  // whose observer reaches this window on its own thread, the current port opener, and the bit
  // rate and fast set-up of the settings file (read as the job starts); returns at once. A
  // settings file at fault refuses the job with an error box: `refused`, then the fault;
  // nothing is sent.
  void RunJob(std::string_view refused, std::function<void(const JobContext&)> job);
  // The MAC job with the ledger around it (ledger_location.h picks it), on the job's thread. A
  // ledger that cannot be opened or cannot take the MAC, or a settings file at fault, refuses
  // the job with an error box that says why: nothing is sent. Only the settings file's
  // `ledger = none` runs it unrecorded.
  static void RunMacJobRecorded(const MacSuffix& mac, const std::string& port,
                                const JobContext& job);
  // The write job with the same ledger, recorded without a board. A ledger that cannot be used
  // or cannot record the job does not stop it: a warning box says why (before the job, or after
  // it for its end). `ledger = none` runs it unrecorded without a word.
  static void RunWriteJobRecorded(const std::string& file, const std::string& port,
                                  const JobContext& job);

  QWidget* client_ = nullptr;
  QLabel* status_label_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QAction* send_action_ = nullptr;
  QAction* mac_action_ = nullptr;
  QAction* quit_action_ = nullptr;
  QAction* port_action_ = nullptr;
  QAction* about_action_ = nullptr;
  PortDialog* port_dialog_ = nullptr;
  MacDialog* mac_dialog_ = nullptr;
  QString last_directory_;
  std::string port_;
  bool first_paint_ = true;
  bool busy_ = false;
  PortOpener port_opener_;
  int step_ = 10;
  Cursor cursor_ = Cursor::Default;
  std::optional<FeedbackObserver> job_observer_;  // the running job's, drawn on this window
  JobThread job_thread_{*this};                   // after the observer: goes before it
};

}  // namespace qm::bench_ui
