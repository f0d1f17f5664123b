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
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "tests/modal_driver.h"
#include "ui/enter_mac.h"
#include "ui/font.h"
#include "ui/main_form.h"
#include "ui/sel_port.h"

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
  std::printf("font: %s\n", qm::ui::ApplyWindowFont(app));

  qm::ui::TMainForm main;
  qm::ui::TFm_SelPort sel_port(&main);
  qm::ui::TFormEnterMac enter_mac(&main);
  main.SetDialogs(&sel_port, &enter_mac);
  main.move(0, 0);
  qm::ui::ModalDriver driver;

  // The selector at the first paint.
  driver.Then("qm::ui::TFm_SelPort", [&](QWidget* w) {
    auto* sel = qobject_cast<qm::ui::TFm_SelPort*>(w);
    Shot("1-first-paint-selector");
    sel->ComboBox1->setEditText(port);
    sel->BtnOK->click();
  });
  main.show();
  while (!driver.Done()) QTest::qWait(20);
  QTest::qWait(300);
  Shot("2-idle-main-window");

  // A write job: a shot while it programs, and of the closing box.
  bool in_progress_taken = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!in_progress_taken && main.ProgressBar->isVisible() && main.ProgressBar->value() > 0) {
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
  main.Send1Click();
  watcher.stop();

  // The MAC dialog, the confirmation and the closing box.
  driver.Then("qm::ui::TFormEnterMac", [&](QWidget* w) {
    auto* mac = qobject_cast<qm::ui::TFormEnterMac*>(w);
    QTest::keyClicks(mac->EditMAC3, "12");
    QTest::keyClicks(mac->EditMAC4, "34");
    QTest::keyClicks(mac->EditMAC5, "56");
    std::printf("MAC prefix label: x=%d width=%d, first field at x=%d\n", mac->Label1->x(),
                mac->Label1->width(), mac->EditMAC3->x());
    Shot("5-mac-dialog");
    mac->BtnOK->click();
  });
  driver.Then("QMessageBox", [&](QWidget* w) {
    Shot("6-mac-confirmation");
    Press(w, QMessageBox::Ok);
  });
  driver.Then("QMessageBox", [&](QWidget* w) {
    Shot("7-mac-finished-box");
    Press(w, QMessageBox::Yes);
  });
  main.Mac1Click();
  return in_progress_taken ? 0 : 1;
}
