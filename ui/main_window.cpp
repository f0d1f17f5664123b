#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/settings_texts.h"
#include "job/jobs.h"
#include "job/ledger_verdict.h"
#include "job/recorded_job.h"
#include "serial/platform_port.h"
#include "settings/job_settings.h"
#include "ui/bench_texts.h"
#include "ui/file_filter.h"
#include "ui/job_thread.h"
#include "ui/mac_dialog.h"
#include "ui/message_box.h"
#include "ui/port_dialog.h"
#include "ui/qtext.h"

namespace qm::bench_ui {

namespace {

constexpr Qt::WindowFlags kIdleFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowCloseButtonHint;
// Lacks the system menu as well as the close button, since that menu can offer Close too.
constexpr Qt::WindowFlags kBusyFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;

QAction* AddAction(QWidget* menu, std::string_view label, const char* name) {
  auto* action = new QAction(Q(label), menu);
  action->setObjectName(name);
  menu->addAction(action);
  return action;
}

}  // namespace

MainWindow::MainWindow() : QMainWindow(nullptr, kIdleFlags), port_opener_(OpenPlatformPort) {
  setWindowTitle(Q(text::kCaption));
  client_ = new QWidget(this);
  client_->setFixedSize(307, 53);
  // Mouse moves over the strip go to client_, not to the window, so the window watches them
  // through a filter. Tracking makes them arrive without a pressed button.
  client_->setMouseTracking(true);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  progress_bar_ = new QProgressBar(client_);
  progress_bar_->setObjectName("progressBar");
  progress_bar_->setGeometry(10, 28, 288, 16);
  progress_bar_->setRange(0, 100);
  progress_bar_->setTextVisible(false);
  // The red status text lives inside the progress bar: filling it, centred, transparent, so
  // it is seen only while the bar is shown.
  status_label_ = new QLabel(progress_bar_);
  status_label_->setObjectName("statusLabel");
  status_label_->setStyleSheet("color: red; background: transparent;");
  status_label_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(progress_bar_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(status_label_);
  cancel_button_ = new QPushButton(Q(text::kCancelButton), client_);
  cancel_button_->setObjectName("cancelButton");
  cancel_button_->setGeometry(248, 3, 50, 20);
  cancel_button_->setCursor(Qt::ArrowCursor);  // the arrow over Cancel, also during a job
  connect(cancel_button_, &QPushButton::clicked, this, &MainWindow::OnCancel);

  QMenu* file_menu = menuBar()->addMenu(Q(text::kMenuFile));
  file_menu->setObjectName("fileMenu");
  send_action_ = AddAction(file_menu, text::kMenuSend, "sendAction");
  mac_action_ = AddAction(file_menu, text::kMenuMac, "macAction");
  quit_action_ = AddAction(file_menu, text::kMenuQuit, "quitAction");
  port_action_ = AddAction(menuBar(), text::kMenuPort, "portAction");
  about_action_ = AddAction(menuBar(), text::kMenuAbout, "aboutAction");
  connect(send_action_, &QAction::triggered, this, &MainWindow::OnSend);
  connect(mac_action_, &QAction::triggered, this, &MainWindow::OnMac);
  // Quit goes through close(), so closeEvent can refuse it like the close box.
  connect(quit_action_, &QAction::triggered, this, &MainWindow::close);
  connect(port_action_, &QAction::triggered, this, &MainWindow::OnPort);
  connect(about_action_, &QAction::triggered, this, &MainWindow::OnAbout);

  // No port chosen yet.
  send_action_->setEnabled(false);
  mac_action_->setEnabled(false);
  progress_bar_->hide();
  cancel_button_->hide();
  setFixedSize(sizeHint());
}

void MainWindow::SetDialogs(PortDialog* port_dialog, MacDialog* mac_dialog) {
  port_dialog_ = port_dialog;
  mac_dialog_ = mac_dialog;
}

void MainWindow::SetPortOpener(PortOpener opener) {
  port_opener_ = opener;
  if (port_dialog_) port_dialog_->SetPortOpener(std::move(opener));
}

// ---- painting, closing, cursor rules ----

void MainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (!first_paint_) return;
  // Cleared before the timer is set, so later paints do not queue the dialog again.
  first_paint_ = false;
  // The port dialog comes up right after the first paint completes, not inside it.
  QTimer::singleShot(0, this, [this] { ChoosePort(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_ || in_job()) {
    event->ignore();  // a job is talking to the device, or is about to
    return;
  }
  QMainWindow::closeEvent(event);
}

// Picks the cursor from the bar's visibility at a mouse move, whatever SetCursor showed last;
// cursor_ keeps its value. The event then goes on to the base class, so client_ still receives it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::MouseMove)
    client_->setCursor(progress_bar_->isVisible() ? Qt::WaitCursor : Qt::ArrowCursor);
  return QMainWindow::eventFilter(watched, event);
}

// ---- Feedback ----

MsgResult MainWindow::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  return ShowMessageBox(this, text, kind, buttons);
}

void MainWindow::SetStatus(std::string_view text) {
  status_label_->setText(Q(text));
}

void MainWindow::ProgressReset() {
  // QProgressBar::reset() would go to one below the minimum, and the steps after it would land one
  // short.
  progress_bar_->setValue(progress_bar_->minimum());
}

void MainWindow::ProgressSetPosition(int position) {
  progress_bar_->setValue(position);
}

void MainWindow::ProgressSetMax(int maximum) {
  // A range of 0..0 would show Qt's busy animation; an empty job shows an empty bar.
  progress_bar_->setRange(0, maximum > 0 ? maximum : 1);
}

void MainWindow::ProgressSetStep(int step) {
  step_ = step;
}

void MainWindow::ProgressStepIt() {
  // Clamped because Qt would drop a value past the end: at 90 of 95 with a step of 10, 100 would
  // leave the bar at 90, while the smaller of the two fills it to 95.
  progress_bar_->setValue(std::min(progress_bar_->value() + step_, progress_bar_->maximum()));
}

void MainWindow::ProgressShow() {
  progress_bar_->show();
}

void MainWindow::ProgressHide() {
  progress_bar_->hide();
}

void MainWindow::SetCursor(Cursor cursor) {
  // Kept for GetCursor, since the widget shows an arrow for every value but HourGlass and the
  // mouse filter can change it.
  cursor_ = cursor;
  client_->setCursor(cursor == Cursor::HourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
}

void MainWindow::SetMenusEnabled(bool enabled) {
  for (QAction* a : {send_action_, mac_action_, port_action_, about_action_, quit_action_})
    a->setEnabled(enabled);
}

void MainWindow::SetCancelVisible(bool visible) {
  cancel_button_->setVisible(visible);
  if (visible) cancel_button_->setFocus(Qt::OtherFocusReason);  // Space presses it
}

void MainWindow::SetClosable(bool closable) {
  busy_ = !closable;
  // The close box changes in place. setWindowFlags would hide the window and show it again,
  // and the window manager would place it anew (higher by its title bar, for a while or for
  // good).
  const Qt::WindowFlags flags = closable ? kIdleFlags : kBusyFlags;
  // Only records the flags in the widget; the native window gets them from the next line. Before
  // that window exists, windowHandle() is null and the recorded flags serve when it is created.
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

// ---- commands ----

void MainWindow::OnCancel() {
  job_thread_.Cancel();
}

void MainWindow::OnPort() {
  if (in_job()) return;
  ChoosePort();
}

void MainWindow::ChoosePort() {
  if (!port_dialog_) return;
  // A cancelled dialog returns nullopt and leaves port_ and the menu states as they were. A chosen
  // port is kept for later jobs and comes back as the preselection at the next showing.
  if (auto chosen = port_dialog_->Ask(port_)) {
    port_ = *chosen;
    send_action_->setEnabled(true);
    mac_action_->setEnabled(true);
  }
}

void MainWindow::OnAbout() {
  ShowPlainBox(this, std::string(text::kCaption) + "\n" + std::string(text::kAboutNotice));
}

void MainWindow::OnSend() {
  if (in_job() || port_.empty()) return;  // commands never overlap
  const std::optional<std::string> file = ChooseFile();
  if (!file) return;
  RunJob(text::kWriteConfigRefused, [file = *file, port = port_](const JobContext& job) {
    RunWriteJobRecorded(file, port, job);
  });
}

std::optional<std::string> MainWindow::ChooseFile() {
  // A new dialog at each showing: its file name field starts empty, in the last folder used.
  // It is gone before the job starts.
  QFileDialog dialog(this, Q(text::kOpenDialogTitle), last_directory_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(ToQtFilters(Q(text::kOpenDialogFilter)));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  last_directory_ = dialog.directory().absolutePath();
  return files.first().toStdString();
}

void MainWindow::OnMac() {
  if (in_job() || port_.empty() || !mac_dialog_) return;
  const std::optional<MacSuffix> mac = mac_dialog_->Ask();
  if (!mac) return;
  RunJob(text::kMacLedgerConfigRefused,
         [mac = *mac, port = port_](const JobContext& job) { RunMacJobRecorded(mac, port, job); });
}

void MainWindow::RunJob(std::string_view refused, std::function<void(const JobContext&)> job) {
  if (in_job()) return;
  job_observer_.emplace(static_cast<Feedback&>(*this));
  job_thread_.Start(
      *job_observer_,
      [refused = std::string(refused), job = std::move(job), opener = port_opener_](
          JobObserver& observer, const CancelToken& cancel) {
        const settings::JobSettingsRead read = settings::ReadJobSettings();
        if (read.faulty()) {
          observer.OnMessage(
              MessageEvent::Notice(MsgKind::Error, refused + "\r" + JobSettingsFaultText(read)));
          return;
        }
        job(JobContext{opener, cancel, observer, read.settings.bit_rate, read.settings.fast});
      },
      [this] { job_observer_.reset(); });
}

void MainWindow::RunMacJobRecorded(const MacSuffix& mac, const std::string& port,
                                   const JobContext& job) {
  const JobLedger job_ledger = OpenJobLedger(LedgerChoice{});
  const LedgerVerdict verdict = DecideLedger(job_ledger, ledger::JobKind::Mac, MacFrom::Typed);
  if (!verdict.runs()) {
    job.observer.OnMessage(
        {MessageRole::Notice,
         MsgKind::Error,
         MsgButtons::Ok,
         verdict.reason == LedgerReason::BadSettings
             ? ledger::WindowConfigRefusal(job_ledger.location)
             : ledger::WindowOpenRefusal(job_ledger.shown, job_ledger.status, job_ledger.detail),
         {}});
    return;
  }
  // With the ledger, or unrecorded (`ledger = none`; a build without a ledger).
  RunRecordedMac(job_ledger, {mac, false}, port, job,
                 {HeldMac::Ask, ledger::LedgerWording::Window, {}});
}

void MainWindow::RunWriteJobRecorded(const std::string& file, const std::string& port,
                                     const JobContext& job) {
  const JobLedger job_ledger = OpenJobLedger(LedgerChoice{});
  const std::string warning = WriteNotRecordedWarning(
      job_ledger, DecideLedger(job_ledger, ledger::JobKind::Write), ledger::LedgerWording::Window);
  if (!warning.empty())
    job.observer.OnMessage({MessageRole::Notice, MsgKind::Warning, MsgButtons::Ok, warning, {}});
  RunRecordedWrite(job_ledger, {file, port, "", EmptyImage::Erase}, job,
                   ledger::LedgerWording::Window);
}

}  // namespace qm::bench_ui
