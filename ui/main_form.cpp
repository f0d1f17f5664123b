/*
 * Runs the main window: its menu starts the write and MAC jobs, and the window passes itself to
 * them as the object that shows their messages, status and progress. SetDialogs has to supply the
 * port and MAC dialogs before Send, Mac and Port can work; the first paint then brings up the port
 * dialog. Two flags guard a job: in_job_ stops a second command from starting inside the first,
 * and busy_, set through SetCloseButton, makes closeEvent refuse to close.
 */
#include "ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "boot/cancel_flag.h"
#include "boot/jobs.h"
#include "feedback/texts.h"
#include "image/hex_text.h"
#include "ui/enter_mac.h"
#include "ui/file_filter.h"
#include "ui/message_box.h"
#include "ui/qtext.h"
#include "ui/sel_port.h"

namespace qm::ui {

namespace {

constexpr Qt::WindowFlags kIdleFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowCloseButtonHint;
// Leaves out the system menu and the close button of the idle flags; minimizing stays possible
// during a job.
constexpr Qt::WindowFlags kBusyFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
}  // namespace

TMainForm::TMainForm() : QMainWindow(nullptr, kIdleFlags) {
  setWindowTitle(Q(text::kCaption));
  client_ = new QWidget(this);
  client_->setFixedSize(307, 53);
  // Without tracking, move events come only while a button is held, and the cursor rule in
  // eventFilter would not follow the plain pointer.
  client_->setMouseTracking(true);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  ProgressBar = new QProgressBar(client_);
  ProgressBar->setGeometry(10, 28, 288, 16);
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  Message = new QLabel(client_);
  Message->move(160, 2);
  Message->setStyleSheet("color: red; background: transparent;");
  BtCancel = new QPushButton("Cancel", client_);
  BtCancel->setGeometry(248, 3, 50, 20);
  BtCancel->setCursor(Qt::ArrowCursor);  // the arrow over Cancel, also during a job
  connect(BtCancel, &QPushButton::clicked, this, &TMainForm::BtCancelClick);

  File1 = menuBar()->addMenu("File(&F)");
  Send1 = File1->addAction("Send(&S)", this, &TMainForm::Send1Click);
  Mac1 = File1->addAction("Mac(&M)", this, &TMainForm::Mac1Click);
  Quit1 = File1->addAction("Quit(&Q)", this, &TMainForm::Quit1Click);
  Port1 = menuBar()->addAction("Port(&P)", this, &TMainForm::Port1Click);
  About1 = menuBar()->addAction("About(&A)", this, &TMainForm::About1Click);

  OpenDialog1 = new QFileDialog(this, Q(text::kOpenDialogTitle));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters(ToQtFilters(Q(text::kOpenDialogFilter)));

  FormCreate();
  // Comes last because the size hint has to count the menu bar and the fixed client area.
  setFixedSize(sizeHint());
}

// sel_port must not be null, since the callback is stored in it. The callback captures this
// window, so it must not be called after the window is gone.
void TMainForm::SetDialogs(TFm_SelPort* sel_port, TFormEnterMac* enter_mac) {
  sel_port_ = sel_port;
  enter_mac_ = enter_mac;
  sel_port_->on_port_chosen = [this] {
    Send1->setEnabled(true);
    Mac1->setEnabled(true);
  };
}

// Rearranges widgets and actions that the constructor has made, so it can run only after them.
// Send and Mac stay disabled until a port has been chosen.
void TMainForm::FormCreate() {
  Send1->setEnabled(false);
  Mac1->setEnabled(false);
  // The status text lives inside the progress bar: filling it, centred, transparent.
  Message->setParent(ProgressBar);
  auto* layout = new QVBoxLayout(ProgressBar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Message);
  Message->setAlignment(Qt::AlignCenter);
  ProgressBar->hide();
  BtCancel->hide();
}

// ---- painting, closing, cursor rules ----

void TMainForm::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  FormShow();
}

void TMainForm::FormShow() {
  if (!first_paint_) return;
  // Cleared before the timer is set, so later paints do not open the dialog again.
  first_paint_ = false;
  // Opened right after this paint completes, not inside it.
  QTimer::singleShot(0, this, [this] {
    // The pointer is tested when the timer fires, not when it is set, so SetDialogs may still be
    // called in between.
    if (sel_port_) sel_port_->exec();
  });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Quit also ends up here, because Quit1Click goes through close().
  if (busy_) {
    event->ignore();  // a job is talking to the device
    return;
  }
  QMainWindow::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::MouseMove)
    client_->setCursor(ProgressBar->isVisible() ? Qt::WaitCursor : Qt::ArrowCursor);
  // The move event is passed on; the filter only sets the cursor. A visible progress bar counts as
  // a running job, whatever SetCursor chose last.
  return QMainWindow::eventFilter(watched, event);
}

// ---- Feedback ----

MsgResult TMainForm::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  return ShowMessageBox(this, text, kind, buttons);
}

void TMainForm::SetStatus(std::string_view text) {
  Message->setText(Q(text));
}

void TMainForm::ProgressReset() {
  ProgressBar->setValue(ProgressBar->minimum());
}

void TMainForm::ProgressSetPosition(int position) {
  ProgressBar->setValue(position);
}

void TMainForm::ProgressSetMax(int maximum) {
  // A range of 0..0 would show Qt's busy animation; an empty job shows an empty bar.
  ProgressBar->setRange(0, maximum > 0 ? maximum : 1);
}

void TMainForm::ProgressSetStep(int step) {
  step_ = step;
}

void TMainForm::ProgressStepIt() {
  // QProgressBar ignores values outside its range. At 95 of 100 with a step of 10, the unclamped
  // 105 would leave the bar at 95; the clamp fills it.
  ProgressBar->setValue(std::min(ProgressBar->value() + step_, ProgressBar->maximum()));
}

void TMainForm::ProgressShow() {
  ProgressBar->show();
}

void TMainForm::ProgressHide() {
  ProgressBar->hide();
}

void TMainForm::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  client_->setCursor(cursor == Cursor::HourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
}

void TMainForm::ProcessEvents() {
  // Handlers can run inside this call, including a click on Cancel or another command, which is
  // why the commands test in_job_.
  QCoreApplication::processEvents();
}

void TMainForm::DisableMenus() {
  for (QAction* a : {Send1, Mac1, Port1, About1, Quit1}) a->setEnabled(false);
}

void TMainForm::EnableMenus() {
  for (QAction* a : {Send1, Mac1, Quit1, Port1, About1}) a->setEnabled(true);
  // The Cancel button goes away together with the end of the menu lock; DisableMenus does not show
  // it, ShowCancelButton does.
  BtCancel->hide();
}

void TMainForm::ShowCancelButton() {
  BtCancel->show();
}

void TMainForm::SetCloseButton(bool shown) {
  busy_ = !shown;
  // Changing the flags hides a window and can move it, so visibility and position are read first
  // and restored afterwards. A window that was hidden stays hidden.
  const bool visible = isVisible();
  const QPoint where = pos();
  setWindowFlags(shown ? kIdleFlags : kBusyFlags);
  if (visible) {
    move(where);
    show();
  }
}

// ---- commands ----

void TMainForm::BtCancelClick() {
  // Only raises the flag and returns; nothing is stopped from within this handler.
  CancelFlag.store(true);
}

void TMainForm::Quit1Click() {
  close();
}

void TMainForm::Port1Click() {
  if (sel_port_) sel_port_->exec();
}

void TMainForm::About1Click() {
  ShowPlainBox(this, std::string(text::kCaption) + "\n" + std::string(text::kAboutNotice));
}

void TMainForm::Send1Click() {
  if (in_job_ || !sel_port_) return;  // commands never overlap
  OpenDialog1->selectFile("");
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList files = OpenDialog1->selectedFiles();
  if (files.isEmpty()) return;
  // Set only once a file is chosen, so leaving the file dialog early needs no reset.
  in_job_ = true;
  RunWriteJob(files.first().toStdString(), sel_port_->CurrentPort().toStdString(), *this);
  in_job_ = false;
}

void TMainForm::Mac1Click() {
  if (in_job_ || !sel_port_ || !enter_mac_) return;
  enter_mac_->exec();
  const QString texts[] = {enter_mac_->EditMAC3->text(), enter_mac_->EditMAC4->text(),
                           enter_mac_->EditMAC5->text()};
  std::array<std::uint8_t, 3> mac{};
  for (int i = 0; i < 3; ++i) {
    // An empty field, as Cancel and Escape leave it, ends the command without a message.
    if (texts[i].isEmpty()) return;
    auto value = HexToInt(texts[i].toStdString());
    if (!value) {  // pasted text that is not hex: nothing is sent
      ShowMessage(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
      return;
    }
    // A field holds at most two digits, so the value fits a byte: "A" gives 0x0A and "FF" gives
    // 0xFF.
    mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*value & 0xFF);
  }
  // Reached only when all three fields have converted, so a job never starts with a partly filled
  // address.
  in_job_ = true;
  RunMacJob(mac, sel_port_->CurrentPort().toStdString(), *this);
  in_job_ = false;
}

}  // namespace qm::ui
