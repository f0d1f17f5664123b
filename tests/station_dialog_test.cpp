// The station's settings dialog on Qt's offscreen platform, driven as an operator drives it:
// every key goes to the widget that has the focus (Tab, typing, Alt with a letter, Enter,
// Escape). Widgets are found by their object names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "station/station_file.h"
#include "station_ui/port_choices.h"
#include "station_ui/settings_dialog.h"
#include "station_ui/station_translation.h"
#include "tests/modal_driver.h"
#include "tests/test_util.h"

namespace qm::station_ui {
namespace {

using station::StationJob;
using station::StationSettings;

// The widget that has the keyboard focus, giving the focus to the topmost modal window when
// no window is active (as a window manager would); waits up to 5 s for one.
QWidget* Focused() {
  for (int i = 0; i < 1000 && !QApplication::focusWidget(); ++i) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !QApplication::activeWindow())
      modal->activateWindow();
    QTest::qWait(5);
  }
  return QApplication::focusWidget();
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = Focused();
  ASSERT_NE(focus, nullptr) << "no widget has the focus";
  QTest::keyClick(focus, key, modifiers);
}

void Alt(Qt::Key key) {
  Key(key, Qt::AltModifier);
}

// Types the text into whichever widget has the focus at each character.
void Type(const QString& text) {
  for (QChar c : text) {
    QWidget* focus = Focused();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    QTest::keyClicks(focus, QString(c));
  }
}

// Replaces the text of the focused field: Ctrl+A, Backspace, then the text.
void Retype(const QString& text) {
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_Backspace);
  Type(text);
}

// Waits up to 5 s for the condition.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(5);
  return condition();
}

template <typename T>
T* Child(const QWidget* parent, const QString& name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name.toStdString();
  return child;
}

// True when the focus is on the named field or inside it (an editable list's text field).
bool FocusIn(const QWidget* dialog, const QString& name) {
  const QWidget* field = dialog->findChild<QWidget*>(name);
  const QWidget* focus = QApplication::focusWidget();
  return field && focus && (focus == field || field->isAncestorOf(focus));
}

// Runs the settings dialog modally over `current` with `ports` listed; `operate` acts on it as
// the operator. Returns what the dialog hands back.
std::optional<StationSettings> RunDialog(const StationSettings& current,
                                         std::vector<PortChoice> ports,
                                         const std::function<void(QWidget*)>& operate) {
  test::ModalDriver driver;
  driver.Then("qm::station_ui::SettingsDialog", [&operate](QWidget* dialog) {
    operate(dialog);
    // A check that failed midway leaves the dialog open: Escape ends it, and the test.
    if (testing::Test::HasFailure() && dialog->isVisible()) Key(Qt::Key_Escape);
  });
  SettingsDialog dialog(current, std::move(ports));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  EXPECT_TRUE(driver.Done());
  return dialog.accepted_settings();
}

TEST(StationDialog, FourSlotsAndAFileFilledByKeysAreReturned) {
  test::TempDir dir;
  const std::string program = dir.Write("program.bin", "\x01\x02\x03");
  const std::vector<PortChoice> ports = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "FTDI FT232R USB UART",
       "/dev/ttyUSB0"},
      {"/dev/ttyUSB0", "FTDI FT232R USB UART", "/dev/ttyUSB0"},
  };
  const auto returned = RunDialog(StationSettings{}, ports, [&](QWidget* dialog) {
    Alt(Qt::Key_N);
    Type("4");
    ASSERT_TRUE(FocusIn(dialog, "slotCount"));
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusIn(dialog, "slotPort1"));
    Type("/dev/ttyQM1");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusIn(dialog, "slotPort2"));
    Key(Qt::Key_Down);  // the first listed port: the stable name
    EXPECT_EQ(Child<QLabel>(dialog, "slotDescription2")->text(), "FTDI FT232R USB UART");
    Key(Qt::Key_Tab);
    Type("/dev/ttyQM3");
    Alt(Qt::Key_4);
    ASSERT_TRUE(FocusIn(dialog, "slotPort4"));
    Type("/dev/ttyQM4");
    Key(Qt::Key_Tab);  // slots 5 to 16 are hidden: the job comes next
    ASSERT_TRUE(FocusIn(dialog, "writeJob"));
    Alt(Qt::Key_F);
    ASSERT_TRUE(FocusIn(dialog, "file"));
    Type(QString::fromStdString(program));
    Alt(Qt::Key_R);
    Key(Qt::Key_Down);  // 9600 -> 19200
    Alt(Qt::Key_S);
    auto* fast = Child<QWidget>(dialog, "fast");
    ASSERT_TRUE(WaitFor([&] { return fast->property("checked").toBool(); }));
    Alt(Qt::Key_T);
    Retype("30");
    Key(Qt::Key_Return);
  });
  ASSERT_TRUE(returned.has_value());
  StationSettings expected;
  expected.ports = {"/dev/ttyQM1", ports[0].name, "/dev/ttyQM3", "/dev/ttyQM4"};
  expected.job = StationJob::Write;
  expected.file = program;
  expected.bit_rate = 19200;
  expected.fast = true;
  expected.wait_seconds = 30;
  EXPECT_EQ(*returned, expected);
}

// Sixteen slots on a screen too small for their rows: the dialog stays inside the screen, its
// rows scroll, and Tab reaches every slot's port, each scrolled into sight, then the job; the
// settings it returns keep what only the station file sets.
TEST(StationDialog, SixteenSlotsFitTheScreenAndEveryPortIsReachedByTab) {
  StationSettings current;
  for (int slot = 1; slot <= 16; ++slot)
    current.ports.push_back("/dev/ttyQM" + std::to_string(slot));
  current.job = StationJob::Mac;
  current.board = {"F-[0-9]+", true};
  current.full_screen = true;
  const auto returned = RunDialog(current, {}, [&](QWidget* dialog) {
    const QRect room = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->frameGeometry().height(), room.height());
    EXPECT_LE(dialog->frameGeometry().width(), room.width());
    auto* rows = Child<QScrollArea>(dialog, "slotRows");
    ASSERT_TRUE(FocusIn(dialog, "slotCount"));
    for (int slot = 1; slot <= 16; ++slot) {
      SCOPED_TRACE(slot);
      Key(Qt::Key_Tab);
      const QString name = QString("slotPort%1").arg(slot);
      ASSERT_TRUE(FocusIn(dialog, name));
      auto* port = Child<QWidget>(dialog, name);
      const QRect shown(port->mapTo(rows->viewport(), QPoint(0, 0)), port->size());
      EXPECT_TRUE(rows->viewport()->rect().contains(shown)) << shown.y();
    }
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusIn(dialog, "writeJob"));
    Key(Qt::Key_Return);
  });
  ASSERT_TRUE(returned.has_value());
  EXPECT_EQ(*returned, current);
}

// Alt with a letter clicks a choice a moment after the key: Enter at once still sees it chosen.
TEST(StationDialog, ChoicesByAltAndEnterAtOnceAreReturned) {
  StationSettings current;
  current.ports = {"/dev/ttyQM1"};
  const auto returned = RunDialog(current, {}, [](QWidget* dialog) {
    Alt(Qt::Key_M);
    Alt(Qt::Key_S);
    Key(Qt::Key_Return);
    if (!WaitFor([&] { return !dialog->isVisible(); })) {
      ADD_FAILURE() << "still open: " << Child<QLabel>(dialog, "problems")->text().toStdString();
      Key(Qt::Key_Escape);
    }
  });
  ASSERT_TRUE(returned.has_value());
  EXPECT_EQ(returned->job, StationJob::Mac);
  EXPECT_TRUE(returned->fast);
  EXPECT_EQ(returned->ports, std::vector<std::string>{"/dev/ttyQM1"});
}

// The write + MAC job by its letter: the program file's field, off for the MAC job, is on again
// and the file is returned with the job.
TEST(StationDialog, TheWriteAndMacJobTakesTheFile) {
  test::TempDir dir;
  StationSettings current;
  current.ports = {"/dev/ttyQM1"};
  current.job = StationJob::Mac;
  current.file = dir.Write("fw.bin", std::string(64, '\x11'));
  const auto returned = RunDialog(current, {}, [](QWidget* dialog) {
    EXPECT_FALSE(Child<QWidget>(dialog, "file")->isEnabled());
    Alt(Qt::Key_P);
    EXPECT_TRUE(WaitFor([&] { return Child<QWidget>(dialog, "file")->isEnabled(); }));
    Key(Qt::Key_Return);
    if (!WaitFor([&] { return !dialog->isVisible(); })) {
      ADD_FAILURE() << "still open: " << Child<QLabel>(dialog, "problems")->text().toStdString();
      Key(Qt::Key_Escape);
    }
  });
  ASSERT_TRUE(returned.has_value());
  EXPECT_EQ(returned->job, StationJob::WriteMac);
  EXPECT_EQ(returned->file, current.file);
}

// Settings with faults keep the dialog open: every reason is shown and the first faulty field
// has the focus; Escape then hands nothing back.
struct FaultCase {
  const char* name;
  std::function<void()> keys;
  std::vector<QString> reasons;
  QString focused;
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
  *out << fault.name;
}

class StationDialogFault : public testing::TestWithParam<FaultCase> {};

TEST_P(StationDialogFault, KeepsTheDialogOpenWithEveryReason) {
  test::TempDir dir;
  StationSettings current;
  current.ports = {"/dev/ttyQM1", "/dev/ttyQM2", "/dev/ttyQM3"};
  current.file = dir.Write("program.bin", "\x01");
  ASSERT_TRUE(station::Check(current).empty());
  bool checked = false;
  const auto returned = RunDialog(current, {}, [&](QWidget* dialog) {
    GetParam().keys();
    Key(Qt::Key_Return);
    ASSERT_TRUE(dialog->isVisible());
    auto* problems = Child<QLabel>(dialog, "problems");
    ASSERT_TRUE(problems->isVisible());
    const QStringList lines = problems->text().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(GetParam().reasons.size() + 1))
        << problems->text().toStdString();
    for (std::size_t i = 0; i < GetParam().reasons.size(); ++i)
      EXPECT_EQ(lines[static_cast<qsizetype>(i + 1)], GetParam().reasons[i]);
    EXPECT_TRUE(FocusIn(dialog, GetParam().focused));
    checked = true;
    Key(Qt::Key_Escape);
  });
  EXPECT_TRUE(checked);
  EXPECT_FALSE(returned.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StationDialogFault,
    testing::Values(
        FaultCase{"PortNamedTwice",
                  [] {
                    Alt(Qt::Key_3);
                    Retype("/dev/ttyQM1");
                  },
                  {"スロット3とスロット1が同じポートです。"},
                  "slotPort3"},
        FaultCase{"MissingFile",
                  [] {
                    Alt(Qt::Key_F);
                    Retype("/nonexistent/program.bin");
                  },
                  {"ファイルが見つからないか読めません: /nonexistent/program.bin"},
                  "file"},
        FaultCase{"WaitNotANumber",
                  [] {
                    Alt(Qt::Key_T);
                    Retype("abc");
                  },
                  {"応答待ち秒数は0から600までの整数です: abc"},
                  "wait"},
        FaultCase{"WaitTooLong",
                  [] {
                    Alt(Qt::Key_T);
                    Retype("601");
                  },
                  {"応答待ち秒数は0から600までの整数です: 601"},
                  "wait"},
        FaultCase{"EverythingAtOnce",
                  [] {
                    Alt(Qt::Key_T);
                    Retype("-1");
                    Alt(Qt::Key_2);
                    Retype("");
                    Alt(Qt::Key_3);
                    Retype("/dev/ttyQM1");
                    Alt(Qt::Key_F);
                    Retype("");
                  },
                  {"スロット2のポートがありません。", "スロット3とスロット1が同じポートです。",
                   "書き込むファイルがありません。", "応答待ち秒数は0から600までの整数です: -1"},
                  "slotPort2"}),
    [](const testing::TestParamInfo<FaultCase>& tested) { return std::string(tested.param.name); });

TEST(StationDialog, EscapeReturnsNothingThroughTheOpener) {
  StationSettings current;
  current.ports = {"/dev/ttyQM1"};
  current.job = StationJob::Mac;
  test::ModalDriver driver;
  bool shown = false;
  driver.Then("qm::station_ui::SettingsDialog", [&](QWidget*) {
    shown = true;
    Alt(Qt::Key_1);
    Retype("/dev/ttyQM9");
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(EditStationSettings(nullptr, current), std::nullopt);
  EXPECT_TRUE(shown);
}

// The ports a slot may be given: stable names first, then every port's own name.
TEST(PortChoices, ListsStableNamesFirstThenEveryPort) {
  test::TempDir dir;
  SystemRoots roots;
  roots.sys = (dir.path() / "sys").string();
  roots.dev = (dir.path() / "dev").string();
  const std::filesystem::path sys = roots.sys, dev = roots.dev;
  for (const char* tty : {"ttyUSB0", "ttyS0", "ttyACM0"}) {
    std::filesystem::create_directories(sys / "devices" / tty);
    test::MakeLink(sys / "devices" / tty, sys / "class/tty" / tty / "device");
    test::WriteLine(dev / tty, "");
  }
  test::MakeLink("../../ttyUSB0", dev / "serial/by-id/usb-B-if00-port0");
  test::MakeLink("../../ttyACM0", dev / "serial/by-id/usb-A-if00");
  test::MakeLink("../../ttyUSB0", dev / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  test::MakeLink("../../ttyACM0", dev / "serial/by-path/pci-0000:00:14.0-usb-0:1:1.0");
  // No virtual device announced: a folder of the test's own for them.
  const test::TempDir runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_runtime = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const std::vector<PortChoice> choices = PortChoices(roots);
  if (saved)
    setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  std::vector<std::string> names;
  for (const auto& choice : choices) names.push_back(choice.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       roots.dev + "/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                       roots.dev + "/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
                       roots.dev + "/serial/by-id/usb-A-if00",
                       roots.dev + "/serial/by-id/usb-B-if00-port0", roots.dev + "/ttyACM0",
                       roots.dev + "/ttyS0", roots.dev + "/ttyUSB0"}));
  // Each port once, by its physical name where it has one.
  EXPECT_EQ(
      PresentInOrder(choices),
      (std::vector<std::string>{roots.dev + "/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                                roots.dev + "/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
                                roots.dev + "/ttyS0"}));
}

// "Assign the present ports in order" (Alt+A) gives the slots the present ports, each once by
// its first listed name; Ctrl with the last digit reaches slots 10 to 16.
TEST(StationDialog, AssignFillsTheSlotsInOrderAndCtrlReachesSlotsTenToSixteen) {
  const std::vector<PortChoice> ports = {
      {"/dev/serial/by-path/pci-usb-0:1:1.0-port0", "FTDI", "/dev/ttyUSB1"},
      {"/dev/serial/by-path/pci-usb-0:2:1.0-port0", "FTDI", "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_A1-if00-port0", "FTDI", "/dev/ttyUSB1"},
      {"/dev/ttyS0", "", "/dev/ttyS0"},
      {"/dev/ttyUSB0", "FTDI", "/dev/ttyUSB0"},
      {"/dev/ttyUSB1", "FTDI", "/dev/ttyUSB1"},
  };
  StationSettings current;
  current.ports = {"/dev/ttyQM1", "/dev/ttyQM2", "/dev/ttyQM3"};
  current.job = StationJob::Mac;
  const auto assigned = RunDialog(current, ports, [&](QWidget*) {
    Alt(Qt::Key_A);
    Key(Qt::Key_Return);
  });
  ASSERT_TRUE(assigned.has_value());
  EXPECT_EQ(assigned->ports,
            (std::vector<std::string>{ports[0].name, ports[1].name, "/dev/ttyS0"}));

  for (int slot = 4; slot <= 16; ++slot)
    current.ports.push_back("/dev/ttyQM" + std::to_string(slot));
  const auto reached = RunDialog(current, {}, [&](QWidget* dialog) {
    for (int slot = 10; slot <= 16; ++slot) {
      SCOPED_TRACE(slot);
      Key(static_cast<Qt::Key>(Qt::Key_0 + slot % 10), Qt::ControlModifier);
      ASSERT_TRUE(FocusIn(dialog, QString("slotPort%1").arg(slot)));
      Retype(QString("/dev/ttyQX%1").arg(slot));
    }
    Key(Qt::Key_Return);
  });
  ASSERT_TRUE(reached.has_value());
  for (int slot = 10; slot <= 16; ++slot)
    EXPECT_EQ(reached->ports[static_cast<std::size_t>(slot - 1)],
              "/dev/ttyQX" + std::to_string(slot));
}

// The dialog speaks the language the locale chooses: English for an English locale, the
// Japanese it is written in otherwise.
TEST(StationTranslation, TheLocaleChoosesTheDialogsLanguage) {
  const struct {
    QLocale locale;
    QString title;
    QString cancel;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "Station settings", "Cancel"},
      {QLocale(QLocale::Japanese, QLocale::Japan), "ステーションの設定", "キャンセル"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "Station settings", "Cancel"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    InstallStationTranslation(*qApp);
    SettingsDialog dialog(StationSettings{}, {});
    EXPECT_EQ(dialog.windowTitle(), c.title) << c.locale.name().toStdString();
    EXPECT_EQ(Child<QWidget>(&dialog, "cancel")->property("text").toString(), c.cancel);
  }
  QLocale::setDefault(QLocale::system());
  InstallStationTranslation(*qApp);
}

}  // namespace
}  // namespace qm::station_ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
