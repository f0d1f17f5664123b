// Drives the writer's real windows through a write job and a MAC job against a device on a
// serial port (qm5786sim), saving screen shots of each stage as PNG files.
// Usage: ui_screenshots OUTDIR PORT FIRMWARE
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/modal_driver.h"
#include "ui/font.h"
#include "ui/mac_dialog.h"
#include "ui/main_window.h"
#include "ui/port_dialog.h"

namespace {

QString g_out;

void Shot(const char* name) {
  QTest::qWait(150);  // let the windows paint
  QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  QString path = g_out + "/" + name + ".png";
  screen.copy(0, 0, 480, 260).save(path);
  std::printf("%s\n", path.toStdString().c_str());
}

// Prints the box's text and presses the button (or the only one there is).
void Press(QWidget* w, QMessageBox::StandardButton button) {
  auto* box = qobject_cast<QMessageBox*>(w);
  std::printf("box: %s\n", box->text().toStdString().c_str());
  QAbstractButton* b = box->button(button);
  (b ? b : box->buttons().first())->click();
}

}  // namespace

// Returns once the job the window started has ended and its last box was answered.
void AwaitJobEnd(const qm::bench_ui::MainWindow& main) {
  if (QTest::qWaitFor([&main] { return !main.in_job(); }, 120000)) return;
  std::fprintf(stderr, "the job never ended\n");
  std::exit(1);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 4) {
    std::fprintf(stderr, "usage: ui_screenshots OUTDIR PORT FIRMWARE\n");
    return 2;
  }
  g_out = argv[1];
  const QString port = argv[2];
  const QString firmware = argv[3];
  std::printf("font: %s\n", qm::bench_ui::ApplyWindowFont(app));

  qm::bench_ui::MainWindow main;
  qm::bench_ui::PortDialog port_dialog(&main);
  qm::bench_ui::MacDialog mac_dialog(&main);
  main.SetDialogs(&port_dialog, &mac_dialog);
  auto* progress = main.findChild<QProgressBar*>("progressBar");
  main.move(0, 0);
  qm::test::ModalDriver driver;

  // The selector at the first paint.
  driver.Then("qm::bench_ui::PortDialog", [&](QWidget* w) {
    Shot("1-first-paint-selector");
    w->findChild<QComboBox*>("portBox")->setEditText(port);
    w->findChild<QPushButton*>("okButton")->click();
  });
  main.show();
  while (!driver.Done()) QTest::qWait(20);
  QTest::qWait(300);
  Shot("2-idle-main-window");

  // A write job: a shot while it programs, and of the closing box.
  bool in_progress_taken = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!in_progress_taken && progress->isVisible() && progress->value() > 0) {
      in_progress_taken = true;
      Shot("3-write-in-progress");
    }
  });
  watcher.start(50);
  driver.Then("QFileDialog", [&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    fd->findChild<QLineEdit*>("fileNameEdit")->setText(firmware);
    QTimer::singleShot(20, fd, [fd] { QMetaObject::invokeMethod(fd, "accept"); });
  });
  driver.Then("QMessageBox", [&](QWidget* w) {
    Shot("4-write-finished-box");
    Press(w, QMessageBox::Yes);
  });
  main.OnSend();
  AwaitJobEnd(main);
  watcher.stop();

  // The MAC dialog, the confirmation and the closing box.
  driver.Then("qm::bench_ui::MacDialog", [&](QWidget* w) {
    // Each key to whichever field has the focus, as a keyboard sends it: two digits a field.
    w->activateWindow();
    QTest::qWait(100);
    for (char key : std::string("123456")) {
      QWidget* focused = QApplication::focusWidget();
      if (!focused || focused->window() != w) {
        std::fprintf(stderr, "the MAC dialog does not have the keyboard focus\n");
        std::exit(1);
      }
      QTest::keyClick(focused, key);
    }
    auto* label = w->findChild<QLabel*>("prefixLabel");
    std::printf("MAC prefix label: x=%d width=%d, first field at x=%d\n", label->x(),
                label->width(), w->findChild<QLineEdit*>("macField1")->x());
    Shot("5-mac-dialog");
    w->findChild<QPushButton*>("okButton")->click();
  });
  driver.Then("QMessageBox", [&](QWidget* w) {
    Shot("6-mac-confirmation");
    Press(w, QMessageBox::Ok);
  });
  driver.Then("QMessageBox", [&](QWidget* w) {
    Shot("7-mac-finished-box");
    Press(w, QMessageBox::Yes);
  });
  main.OnMac();
  AwaitJobEnd(main);
  return in_progress_taken ? 0 : 1;
}
