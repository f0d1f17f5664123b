// The operator's windows, driven through their real widgets on Qt's offscreen platform, with
// the virtual device in process behind the port name "SIM".
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "boot/cancel_flag.h"
#include "serial/com_func.h"
#include "sim/sim_port.h"
#include "tests/modal_driver.h"
#include "tests/test_util.h"
#include "ui/enter_mac.h"
#include "ui/main_form.h"
#include "ui/sel_port.h"

namespace qm::ui {
namespace {

// The three windows in start-up order, and a device behind "SIM".
class Windows : public ::testing::Test {
 protected:
  Windows() {
    main.SetDialogs(&sel_port, &enter_mac);
    SetDevice(nullptr);
  }
  ~Windows() override { SetPortOpener(nullptr); }

  void SetDevice(const char* fault) {
    sim::Faults f;
    f.erase_ms = 0;
    if (fault) {
      EXPECT_TRUE(sim::ParseFault(fault, f));
    }
    device = std::make_unique<sim::Device>(f);
    SetPortOpener([this](const std::string& name) -> ComHandle {
      if (name != "SIM") return nullptr;
      ++opens;
      return std::make_unique<sim::SimPort>(*device, clock);
    });
  }
  // Shows the main window; its first paint brings up the selector, where "SIM" is chosen.
  void StartAndChoose(const QString& port = "SIM") {
    driver.Then("qm::ui::TFm_SelPort", [port](QWidget* w) {
      auto* sel = qobject_cast<TFm_SelPort*>(w);
      ASSERT_NE(sel, nullptr);
      sel->ComboBox1->setEditText(port);
      sel->BtnOK->click();
    });
    main.show();
    Await();
  }
  void Await() {
    for (int i = 0; i < 2000 && !driver.Done(); ++i) QTest::qWait(5);
    ASSERT_TRUE(driver.Done()) << "a dialog did not come up";
  }
  void PickFile(const std::string& path) {
    driver.Then("QFileDialog", [path](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(fd, nullptr);
      // Typed into the file name field, as an operator would.
      auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path));
      QTimer::singleShot(20, fd, [fd] { QMetaObject::invokeMethod(fd, "accept"); });
    });
  }
  void TypeMac(const char* a, const char* b, const char* c) {
    driver.Then("qm::ui::TFormEnterMac", [a, b, c](QWidget* w) {
      auto* mac = qobject_cast<TFormEnterMac*>(w);
      ASSERT_NE(mac, nullptr);
      mac->EditMAC3->setText(a);
      mac->EditMAC4->setText(b);
      mac->EditMAC5->setText(c);
      mac->BtnOK->click();
    });
  }
  bool AllMenusEnabled() const {
    return main.Send1->isEnabled() && main.Mac1->isEnabled() && main.Port1->isEnabled() &&
           main.About1->isEnabled() && main.Quit1->isEnabled();
  }
  bool AnyMenuEnabled() const {
    return main.Send1->isEnabled() || main.Mac1->isEnabled() || main.Port1->isEnabled() ||
           main.About1->isEnabled() || main.Quit1->isEnabled();
  }

  ModalDriver driver;
  TMainForm main;
  TFm_SelPort sel_port{&main};
  TFormEnterMac enter_mac{&main};
  std::unique_ptr<sim::Device> device;
  sim::FakeClock clock;
  int opens = 0;
  test::TempDir dir;
};

TEST_F(Windows, StartUpStateAndFirstPaintSelector) {
  EXPECT_EQ(main.windowTitle(), "QM5786 Flash Writer ver.1.01");
  EXPECT_EQ(main.centralWidget()->size(), QSize(307, 53));
  EXPECT_EQ(main.File1->title(), "File(&F)");
  EXPECT_EQ(main.Send1->text(), "Send(&S)");
  EXPECT_EQ(main.Port1->text(), "Port(&P)");
  driver.Then("qm::ui::TFm_SelPort", [](QWidget* w) {
    auto* sel = qobject_cast<TFm_SelPort*>(w);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->windowTitle(), "ポート選択");
    QTest::keyClick(sel, Qt::Key_Escape);
  });
  main.show();
  Await();
  QTest::qWait(50);
  EXPECT_FALSE(main.Send1->isEnabled());
  EXPECT_FALSE(main.Mac1->isEnabled());
  EXPECT_TRUE(main.Port1->isEnabled() && main.About1->isEnabled() && main.Quit1->isEnabled());
  EXPECT_FALSE(main.ProgressBar->isVisible());
  EXPECT_FALSE(main.BtCancel->isVisible());
  // Painting again does not bring the selector back by itself.
  main.update();
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Windows, SelectorOkCancelAndEscapeKeepTheCurrentPort) {
  // An unusable name: the warning, and the selector stays open for another try.
  driver.Then("qm::ui::TFm_SelPort", [](QWidget* w) {
    auto* sel = qobject_cast<TFm_SelPort*>(w);
    ASSERT_NE(sel, nullptr);
    sel->ComboBox1->setEditText("COM99");
    sel->BtnOK->click();
  });
  driver.Answer(QMessageBox::Ok);
  driver.Then("qm::ui::TFm_SelPort", [](QWidget* w) {
    auto* sel = qobject_cast<TFm_SelPort*>(w);
    ASSERT_NE(sel, nullptr);
    sel->ComboBox1->setEditText("SIM");
    sel->BtnOK->click();
  });
  main.show();
  Await();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"warning [OK] この通信ポートは使用できません。"});
  EXPECT_TRUE(main.Send1->isEnabled());
  EXPECT_TRUE(main.Mac1->isEnabled());
  EXPECT_EQ(sel_port.CurrentPort(), "SIM");

  // Showing it again and leaving with Escape, then with Cancel, keeps "SIM".
  driver.Then("qm::ui::TFm_SelPort", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  main.Port1Click();
  EXPECT_EQ(sel_port.CurrentPort(), "SIM");
  driver.Then("qm::ui::TFm_SelPort",
              [](QWidget* w) { qobject_cast<TFm_SelPort*>(w)->BtnCancel->click(); });
  main.Port1Click();
  EXPECT_EQ(sel_port.CurrentPort(), "SIM");
  EXPECT_TRUE(main.Send1->isEnabled());
}

TEST_F(Windows, MacDialogKeyFilterAndClosing) {
  TFormEnterMac& d = enter_mac;
  d.show();
  QTest::keyClicks(d.EditMAC3, "g- 0aB");  // g, minus and space do nothing; two digits at most
  EXPECT_EQ(d.EditMAC3->text(), "0a");
  QTest::keyClick(d.EditMAC3, Qt::Key_Backspace);
  EXPECT_EQ(d.EditMAC3->text(), "0");
  QTest::keyClicks(d.EditMAC5, "7");
  // OK with EditMAC4 empty: the warning, and the dialog stays.
  driver.Answer(QMessageBox::Ok);
  d.BtnOK->click();
  EXPECT_EQ(driver.messages, std::vector<std::string>{"warning [OK] Not Valid Character for MAC"});
  EXPECT_TRUE(d.isVisible());
  // The close box keeps the fields; Escape clears them.
  d.close();
  EXPECT_EQ(d.EditMAC3->text(), "0");
  d.show();
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.EditMAC3->text(), "");
  EXPECT_EQ(d.EditMAC5->text(), "");
}

TEST_F(Windows, WriteJobWithCancelThenASuccessfulOne) {
  StartAndChoose();
  std::string image(64 * 1024, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  std::string file = dir.Write("fw.bin", image);

  // Cancel is clicked once the transfer is under way.
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    if (main.BtCancel->isVisible() && main.ProgressBar->value() > 0) {
      main.BtCancel->click();
      clicker.stop();
    }
  });
  clicker.start(0);
  PickFile(file);
  driver.Answer(QMessageBox::Ok);  // the cancel box
  driver.Answer(QMessageBox::Ok);  // the closing warning
  main.Send1Click();
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{
                "error [OK] 書き込みがキャンセルされました。",
                "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。"}));
  EXPECT_TRUE(AllMenusEnabled());
  EXPECT_FALSE(main.BtCancel->isVisible());
  EXPECT_FALSE(main.busy());

  // The next job succeeds; while its closing box is up the window is still busy.
  driver.messages.clear();
  PickFile(file);
  driver.Answer(QMessageBox::Yes, [&] {
    EXPECT_FALSE(AnyMenuEnabled());
    EXPECT_TRUE(main.BtCancel->isVisible());
    EXPECT_FALSE(main.ProgressBar->isVisible());  // the programming routine hid it
    EXPECT_EQ(main.ProgressBar->value(), main.ProgressBar->maximum());
    EXPECT_FALSE(main.busy());  // the close box came back before the message
  });
  main.Send1Click();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"information [Yes] 書き込みが終了しました。"});
  EXPECT_TRUE(AllMenusEnabled());
  EXPECT_FALSE(main.BtCancel->isVisible());
  EXPECT_FALSE(main.ProgressBar->isVisible());
  EXPECT_EQ(main.Message->text(), "");
  EXPECT_EQ(std::string(device->user_mat().begin(), device->user_mat().begin() + 65536), image);
}

TEST_F(Windows, FailingWriteJobRefusesToCloseWhileBusy) {
  StartAndChoose();
  SetDevice("record-error=3:11");
  std::string file = dir.Write("fw.mot",
                               "S1130000000102030405060708090A0B0C0D0E0F00\n"
                               "S1130200000102030405060708090A0B0C0D0E0F00\n"
                               "S1130400000102030405060708090A0B0C0D0E0F00\n");
  PickFile(file);
  driver.Answer(QMessageBox::Ok, [&] {
    EXPECT_TRUE(main.busy());
    EXPECT_FALSE(main.close());  // Alt+F4 while the job runs is refused
  });
  driver.Answer(QMessageBox::Ok);
  main.Send1Click();
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{
                "warning [OK] 書き込みエラーです。(11)",
                "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。"}));
  EXPECT_FALSE(main.busy());
  EXPECT_TRUE(main.isVisible());
}

TEST_F(Windows, BadFileShowsTheErrorAndTouchesNoPort) {
  StartAndChoose();
  PickFile(dir.Write("notes.mot", "not an S-record\n"));
  driver.Answer(QMessageBox::Ok);
  main.Send1Click();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"error [OK] プログラムファイル読み込みに失敗しました。"});
  EXPECT_EQ(opens, 1);  // the selector's probe only
  EXPECT_TRUE(AllMenusEnabled());
}

TEST_F(Windows, MacJobWritesTheMacWithoutACancelButton) {
  StartAndChoose();
  TypeMac("12", "34", "56");
  driver.Answer(QMessageBox::Ok);  // confirmation
  driver.Answer(QMessageBox::Yes, [&] { EXPECT_FALSE(main.BtCancel->isVisible()); });
  main.Mac1Click();
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(driver.messages[0],
            "confirmation [OK,Cancel] この処理を実行するとユーザプログラムは消去されます。\n"
            "QM5786のUSBポートからMAC設定はできません。");
  EXPECT_EQ(driver.messages[1], "information [Yes] MAC設定が終了しました。");
  const auto& flash = device->user_boot_mat();
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 4, flash.begin() + 10),
            (std::vector<std::uint8_t>{0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
  // The fields keep their values for the next MAC job.
  EXPECT_EQ(enter_mac.EditMAC5->text(), "56");
}

TEST_F(Windows, MacJobDeclinedOrPastedTextSendsNothing) {
  StartAndChoose();
  const int probe_opens = opens;
  TypeMac("a", "B", "0f");
  driver.Answer(QMessageBox::Cancel);
  main.Mac1Click();
  EXPECT_EQ(opens, probe_opens);
  // Pasted text that is not hex, left through the close box: the warning and nothing sent.
  driver.Then("qm::ui::TFormEnterMac", [](QWidget* w) {
    auto* mac = qobject_cast<TFormEnterMac*>(w);
    ASSERT_NE(mac, nullptr);
    mac->EditMAC4->setText("zz");
    mac->close();
  });
  driver.Answer(QMessageBox::Ok);
  driver.messages.clear();
  main.Mac1Click();
  EXPECT_EQ(driver.messages, std::vector<std::string>{"warning [OK] Not Valid Character for MAC"});
  EXPECT_EQ(opens, probe_opens);
}

}  // namespace
}  // namespace qm::ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
