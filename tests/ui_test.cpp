// The operator's windows on Qt's offscreen platform, with the virtual device in process behind
// the port name "SIM". Keys go to the widget that has the focus, as a keyboard's do; widgets
// are found by their object names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "boot/boot_protocol.h"
#include "feedback/ledger_texts.h"
#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "tests/in_process_device.h"
#include "tests/modal_driver.h"
#ifdef QM_TEST_POSTGRESQL
#include "tests/pg_server.h"
#endif
#include "tests/sim_process.h"
#include "tests/test_util.h"
#include "ui/mac_dialog.h"
#include "ui/main_window.h"
#include "ui/port_dialog.h"

namespace qm::bench_ui {
namespace {
using test::ModalDriver;

// The widget that has the keyboard focus. Like a window manager, gives the focus to the
// topmost modal window when no window is active (the offscreen platform may leave none active
// when a dialog opens during the main window's own activation, or after a box over it closed).
QWidget* Focused() {
  for (int i = 0; i < 100 && !QApplication::focusWidget(); ++i) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !QApplication::activeWindow())
      modal->activateWindow();
    QTest::qWait(5);
  }
  return QApplication::focusWidget();
}

// Sends keys to whichever widget has the focus at each key. Text keys are typed one by one;
// "\t" is Tab, "\b" Backspace, "\n" Enter, "\x1b" Escape.
void Type(const QString& keys) {
  for (QChar c : keys) {
    QWidget* focus = Focused();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    switch (c.unicode()) {
      case '\t':
        QTest::keyClick(focus, Qt::Key_Tab);
        break;
      case '\b':
        QTest::keyClick(focus, Qt::Key_Backspace);
        break;
      case '\n':
        QTest::keyClick(focus, Qt::Key_Return);
        break;
      case 0x1b:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
      default:
        QTest::keyClick(focus, c.toLatin1());
        break;
    }
  }
}
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = Focused();
  ASSERT_NE(focus, nullptr) << "no widget has the focus";
  QTest::keyClick(focus, key, modifiers);
}

template <typename T>
T* Child(const QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Holds a job at one point of the protocol until the test lets it go: at the port's first read
// when nothing was written yet (the drain), or at the first read after a write that begins with
// `command`. Records the first byte of every write.
class Gate {
 public:
  explicit Gate(std::optional<std::uint8_t> command) : command_(command) {}

  // An opener whose ports pass through this gate.
  PortOpener Wrap(PortOpener inner) {
    return [this, inner = std::move(inner)](const std::string& name) -> OpenedPort {
      OpenedPort opened = inner(name);
      if (!opened) return opened;
      return PortPtr(std::make_unique<GatedPort>(std::move(opened.port), *this));
    };
  }
  bool held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::uint8_t> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<std::uint8_t> commands_when_held() const {
    std::lock_guard lock(mutex_);
    return when_held_;
  }

 private:
  struct GatedPort : Port {
    GatedPort(PortPtr p, Gate& g) : inner(std::move(p)), gate(g) {}
    void SetDtrRts() override { inner->SetDtrRts(); }
    void Configure(int rate, const ReadTimeouts& t) override { inner->Configure(rate, t); }
    std::size_t Read(std::span<std::uint8_t> buffer) override {
      gate.Pass();
      return inner->Read(buffer);
    }
    void Write(std::span<const std::uint8_t> bytes) override {
      gate.Wrote(bytes);
      inner->Write(bytes);
    }
    void Close() override { inner->Close(); }
    bool IsOpen() const override { return inner->IsOpen(); }
    std::chrono::nanoseconds Now() const override { return inner->Now(); }
    void Pause(std::chrono::nanoseconds d) override { inner->Pause(d); }
    PortPtr inner;
    Gate& gate;
  };
  void Wrote(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!bytes.empty()) commands_.push_back(bytes.front());
  }
  // On the job's thread: waits here once, when the point is reached (a generous bound keeps a
  // broken test from hanging).
  void Pass() {
    std::unique_lock lock(mutex_);
    const bool here =
        command_ ? !commands_.empty() && commands_.back() == *command_ : commands_.empty();
    if (held_ || !here) return;
    held_ = true;
    when_held_ = commands_;
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }

  const std::optional<std::uint8_t> command_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  std::vector<std::uint8_t> commands_;
  std::vector<std::uint8_t> when_held_;
};

// The three windows in start-up order, and a device behind "SIM".
class Windows : public ::testing::Test {
 protected:
  Windows() {
    // The MAC jobs' default ledger: this test's own.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "data").string()));
    main.SetDialogs(&port_dialog, &mac_dialog);
    main.SetPortOpener(sim.Opener());
  }

  void SetDevice(const char* fault) { sim.Reset(fault); }
  // Shows the main window; its first paint brings up the port dialog, where "SIM" is typed.
  void StartAndChoose() {
    driver.Then("qm::bench_ui::PortDialog", [](QWidget*) {
      Key(Qt::Key_A, Qt::ControlModifier);
      Type("SIM\n");
    });
    main.show();
    Await();
    ASSERT_EQ(main.port(), "SIM");
  }
  void Await() {
    for (int i = 0; i < 2000 && !driver.Done(); ++i) QTest::qWait(5);
    ASSERT_TRUE(driver.Done()) << "a dialog did not come up";
  }
  // The file dialog comes up with an empty name field; the path is typed, then Enter.
  void PickFile(const std::string& path) {
    driver.Then("QFileDialog", [this, path](QWidget* w) {
      auto* name = Child<QLineEdit>(w, "fileNameEdit");
      name_fields_seen.push_back(name->text().toStdString());
      EXPECT_EQ(QApplication::focusWidget(), name);
      Type(QString::fromStdString(path) + "\n");
    });
  }
  // The menu commands as the operator gives them; each returns once the job it started (if
  // any) has ended and the window has drawn its last event, boxes answered.
  void Send() {
    main.OnSend();
    AwaitJobEnd();
  }
  void Mac() {
    main.OnMac();
    AwaitJobEnd();
  }
  void AwaitJobEnd() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !main.in_job(); }, 120000))
        << "the job never ended";
  }
  QAction* Action(const char* name) const { return Child<QAction>(&main, name); }
  int MenusEnabled() const {
    int enabled = 0;
    for (const char* a : {"sendAction", "macAction", "portAction", "aboutAction", "quitAction"})
      enabled += Action(a)->isEnabled() ? 1 : 0;
    return enabled;
  }
  bool AllMenusEnabled() const { return MenusEnabled() == 5; }
  bool AnyMenuEnabled() const { return MenusEnabled() > 0; }
  QProgressBar* Progress() const { return Child<QProgressBar>(&main, "progressBar"); }
  QPushButton* CancelButton() const { return Child<QPushButton>(&main, "cancelButton"); }

  ModalDriver driver;
  MainWindow main;
  PortDialog port_dialog{&main};
  MacDialog mac_dialog{&main};
  test::InProcessDevice sim;
  std::vector<std::string> name_fields_seen;
  test::TempDir dir;
  // Neither the user's settings nor a ledger in their environment: the default ledger.
  test::ScopedVariable config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  test::ScopedVariable no_chosen_ledger{"QM5786_LEDGER", std::nullopt};
};

TEST_F(Windows, StartUpStateAndFirstPaintPortDialog) {
  EXPECT_EQ(main.windowTitle(), "QM5786 Flash Writer ver.1.01");
  EXPECT_EQ(main.centralWidget()->size(), QSize(307, 53));
  EXPECT_EQ(Child<QMenu>(&main, "fileMenu")->title(), "File(&F)");
  EXPECT_EQ(Action("sendAction")->text(), "Send(&S)");
  EXPECT_EQ(Action("portAction")->text(), "Port(&P)");
  driver.Then("qm::bench_ui::PortDialog", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "ポート選択");
    Type("\x1b");
  });
  main.show();
  Await();
  QTest::qWait(50);
  EXPECT_FALSE(Action("sendAction")->isEnabled());
  EXPECT_FALSE(Action("macAction")->isEnabled());
  EXPECT_TRUE(Action("portAction")->isEnabled() && Action("aboutAction")->isEnabled() &&
              Action("quitAction")->isEnabled());
  EXPECT_FALSE(Progress()->isVisible());
  EXPECT_FALSE(CancelButton()->isVisible());
  // Painting again does not bring the dialog back by itself.
  main.update();
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Windows, PortDialogOkCancelAndEscapeKeepTheCurrentPort) {
  // An unusable name: the warning, and the dialog stays open for another try.
  driver.Then("qm::bench_ui::PortDialog", [](QWidget*) {
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("COM99\n");
  });
  driver.Answer(QMessageBox::Ok);
  driver.Then("qm::bench_ui::PortDialog", [](QWidget*) {
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("SIM\n");
  });
  main.show();
  Await();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"warning [OK] この通信ポートは使用できません。"});
  EXPECT_TRUE(Action("sendAction")->isEnabled());
  EXPECT_TRUE(Action("macAction")->isEnabled());
  EXPECT_EQ(main.port(), "SIM");

  // Showing it again and leaving with Escape, then with Tab Tab Enter on Cancel, keeps "SIM".
  driver.Then("qm::bench_ui::PortDialog", [](QWidget*) { Type("X\x1b"); });
  main.OnPort();
  EXPECT_EQ(main.port(), "SIM");
  driver.Then("qm::bench_ui::PortDialog", [](QWidget* w) {
    Type("X\t\t");
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(w, "cancelButton"));
    Type("\n");
  });
  main.OnPort();
  EXPECT_EQ(main.port(), "SIM");
  EXPECT_TRUE(Action("sendAction")->isEnabled());
}

// What the MAC dialog returns after a script of keys, and what its fields hold then.
struct MacKeysCase {
  const char* name;
  const char* before[3];  // the fields' text before the showing
  std::function<void()> keys;
  std::optional<MacSuffix> want;
  const char* after[3];
  std::vector<std::string> messages = {};
};

TEST_F(Windows, MacDialogAtTheKeyboard) {
  const std::optional<MacSuffix> none;
  const MacKeysCase cases[] = {
      {"tab between fields, enter presses OK",
       {"", "", ""},
       [] { Type("12\t34\t56\n"); },
       MacSuffix{{0x12, 0x34, 0x56}},
       {"12", "34", "56"}},
      {"one digit a field",
       {"", "", ""},
       [] { Type("7\ta\tB\n"); },
       MacSuffix{{0x07, 0x0A, 0x0B}},
       {"7", "a", "B"}},
      {"scanner burst over kept values",
       {"65", "43", "21"},
       [] { Type("0a0b0c\n"); },
       MacSuffix{{0x0A, 0x0B, 0x0C}},
       {"0a", "0b", "0c"}},
      {"typing replaces the selected first field",
       {"65", "43", "21"},
       [] { Type("9\n"); },
       MacSuffix{{0x09, 0x43, 0x21}},
       {"9", "43", "21"}},
      {"non-hex characters are dropped",
       {"", "", ""},
       [] { Type("g- 1z2\tx3\t4\n"); },
       MacSuffix{{0x12, 0x03, 0x04}},
       {"12", "3", "4"}},
      {"no jump past the third field",
       {"", "", ""},
       [] { Type("1234567\n"); },
       MacSuffix{{0x12, 0x34, 0x56}},
       {"12", "34", "56"}},
      {"shift+tab goes back and replaces",
       {"", "", ""},
       [] {
         Type("1\t2");
         Key(Qt::Key_Backtab, Qt::ShiftModifier);
         Type("3\t\t5\n");
       },
       MacSuffix{{0x03, 0x02, 0x05}},
       {"3", "2", "5"}},
      {"backspace, delete, arrows, home and end edit",
       {"", "", ""},
       [] {
         Type("12");
         Key(Qt::Key_Left);
         Type("\b");  // "2"
         Key(Qt::Key_End);
         Type("f\t");  // "2f"
         Type("ab");
         Key(Qt::Key_Home);
         Key(Qt::Key_Delete);  // "b"
         Type("\t0\n");
       },
       MacSuffix{{0x2F, 0x0B, 0x00}},
       {"2f", "b", "0"}},
      {"escape empties all fields", {"65", "43", "21"}, [] { Type("1\x1b"); }, none, {"", "", ""}},
      {"tab to Cancel and enter empties all fields",
       {"65", "43", "21"},
       [] { Type("\t\t\t\t\n"); },
       none,
       {"", "", ""}},
      {"OK with an empty field warns and stays",
       {"", "", ""},
       [] {
         Type("12\t\t56\n");  // the warning comes up; the driver answers it
         QTest::qWait(50);
         Type("\x1b");
       },
       none,
       {"", "", ""},
       {"warning [OK] Not Valid Character for MAC"}},
  };
  for (const MacKeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<QLineEdit*, 3> f = {Child<QLineEdit>(&mac_dialog, "macField1"),
                                         Child<QLineEdit>(&mac_dialog, "macField2"),
                                         Child<QLineEdit>(&mac_dialog, "macField3")};
    for (int i = 0; i < 3; ++i) f[i]->setText(c.before[i]);
    driver.messages.clear();
    driver.Then("qm::bench_ui::MacDialog", [&](QWidget* w) {
      EXPECT_EQ(Focused(), f[0]);
      EXPECT_EQ(f[0]->selectedText(), f[0]->text());
      c.keys();
      if (w->isVisible()) {
        ADD_FAILURE() << "the keys left the dialog open";
        static_cast<QDialog*>(w)->done(QDialog::Rejected);
      }
    });
    for (std::size_t i = 0; i < c.messages.size(); ++i) driver.Answer(QMessageBox::Ok);
    const std::optional<MacSuffix> got = mac_dialog.Ask();
    Await();
    EXPECT_EQ(got, c.want);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f[i]->text().toStdString(), c.after[i]) << i;
    EXPECT_EQ(driver.messages, c.messages);
  }
}

TEST_F(Windows, MacDialogScannerAtScannerSpeed) {
  // A key every 7 ms through the event loop, as a barcode scanner types; then Enter.
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) {
    for (char c : std::string("654321\n")) {
      if (c == '\n')
        Key(Qt::Key_Return);
      else
        QTest::keyClick(QApplication::focusWidget(), c, Qt::NoModifier, 7);
    }
  });
  EXPECT_EQ(mac_dialog.Ask(), (MacSuffix{{0x65, 0x43, 0x21}}));
}

TEST_F(Windows, MacDialogPaste) {
  struct Case {
    const char* clipboard;
    bool accepted;
  };
  const Case cases[] = {
      {"AA:5C:2E:65:43:21", true},
      {"AA5C2E654321", true},
      {"aa-5c-2e-65-43-21", true},
      {"65:43:21", true},
      {"65-43-21", true},
      {"654321\n", true},
      {"AB:5C:2E:65:43:21", false},
      {"6543", false},
      {"65:43:2G", false},
      {"65 43 21", false},
      {"AA:5C:2E:65:43:21:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    for (const char* name : {"macField1", "macField2", "macField3"})
      Child<QLineEdit>(&mac_dialog, name)->setText("11");
    QGuiApplication::clipboard()->setText(c.clipboard);
    driver.messages.clear();
    driver.Then("qm::bench_ui::MacDialog", [](QWidget*) {
      Type("\t");                           // the second field
      Key(Qt::Key_V, Qt::ControlModifier);  // paste
      Type("\n");
    });
    if (!c.accepted) driver.Answer(QMessageBox::Ok);
    const std::optional<MacSuffix> got = mac_dialog.Ask();
    Await();
    if (c.accepted) {
      EXPECT_EQ(got, (MacSuffix{{0x65, 0x43, 0x21}}));
      EXPECT_TRUE(driver.messages.empty());
    } else {
      EXPECT_EQ(got, (MacSuffix{{0x11, 0x11, 0x11}}));  // the fields did not change
      EXPECT_EQ(driver.messages,
                std::vector<std::string>{"warning [OK] Not Valid Character for MAC"});
    }
  }
}

TEST_F(Windows, WriteJobWithCancelThenASuccessfulOne) {
  StartAndChoose();
  std::string image(64 * 1024, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  std::string file = dir.Write("fw.bin", image);

  // Cancel is clicked once the transfer is under way: the job waits for the second record's
  // answer until then (the window draws the job's events as they come; the job does not wait
  // for it). A record goes out as its header, then its data: the gate knows the second record
  // by its data's first byte, which no command before it begins with.
  Gate gate(static_cast<std::uint8_t>(image[wire::kRecordDataSize]));
  main.SetPortOpener(gate.Wrap(sim.Opener()));
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    if (gate.held() && CancelButton()->isVisible() && Progress()->isVisible()) {
      QTest::mouseClick(CancelButton(), Qt::LeftButton);
      clicker.stop();
      gate.Release();
    }
  });
  clicker.start(0);
  PickFile(file);
  driver.Answer(QMessageBox::Ok);  // the cancel box
  driver.Answer(QMessageBox::Ok);  // the closing warning
  Send();
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{
                "error [OK] 書き込みがキャンセルされました。",
                "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。"}));
  EXPECT_TRUE(AllMenusEnabled());
  EXPECT_FALSE(CancelButton()->isVisible());
  EXPECT_FALSE(main.busy());

  // The next job succeeds; while its closing box is up the window is still busy.
  main.SetPortOpener(sim.Opener());
  driver.messages.clear();
  PickFile(file);
  driver.Answer(QMessageBox::Yes, [&] {
    EXPECT_FALSE(AnyMenuEnabled());
    EXPECT_TRUE(CancelButton()->isVisible());
    EXPECT_FALSE(Progress()->isVisible());  // the programming routine hid it
    EXPECT_EQ(Progress()->value(), Progress()->maximum());
    EXPECT_FALSE(main.busy());  // the close box came back before the message
  });
  Send();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"information [Yes] 書き込みが終了しました。"});
  EXPECT_TRUE(AllMenusEnabled());
  EXPECT_FALSE(CancelButton()->isVisible());
  EXPECT_FALSE(Progress()->isVisible());
  EXPECT_EQ(Child<QLabel>(&main, "statusLabel")->text(), "");
  EXPECT_EQ(std::string(sim.device().user_mat().begin(), sim.device().user_mat().begin() + 65536),
            image);

  // Each showing of the file dialog starts with an empty name field: Enter alone starts
  // nothing.
  driver.Then("QFileDialog", [this](QWidget* w) {
    name_fields_seen.push_back(Child<QLineEdit>(w, "fileNameEdit")->text().toStdString());
    Type("\n\x1b");
  });
  const int opens_before = sim.opens;
  Send();
  EXPECT_EQ(name_fields_seen, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(sim.opens, opens_before);
}

// Cancel at the keyboard while the job waits on the line: Space on the Cancel button, which
// has the focus, during the drain, the synchronisation with a silent device, the set-up and the
// erase wait. Before the device answered (the drain, the synchronisation) the job ends with the
// closing warning alone; once it answered, the cancel box comes first. Nothing more goes to the
// device once Cancel was pressed.
TEST_F(Windows, CancelByKeyInEachPhaseOfTheWaitShowsThatPhasesBoxes) {
  const std::string cancelled = "error [OK] 書き込みがキャンセルされました。";
  const std::string aborted = "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。";
  struct Case {
    const char* phase;
    const char* fault;
    std::optional<std::uint8_t> held_after;  // none: before anything is written
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"drain", nullptr, std::nullopt, {aborted}},
      {"synchronisation", "silent", wire::kSync, {aborted}},
      {"set-up", nullptr, wire::kInquireDevice, {cancelled, aborted}},
      {"erase wait", "erase-ms=9000", wire::kEnterProgramState, {cancelled, aborted}},
  };
  StartAndChoose();
  const std::string file = dir.Write("fw.bin", std::string(4096, '\x5A'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    SetDevice(c.fault);
    Gate gate(c.held_after);
    main.SetPortOpener(gate.Wrap(sim.Opener()));
    bool pressed = false;
    QTimer operator_;
    QObject::connect(&operator_, &QTimer::timeout, [&] {
      if (!gate.held()) return;
      operator_.stop();
      EXPECT_TRUE(CancelButton()->isVisible());
      EXPECT_TRUE(main.busy());
      if (!QApplication::activeWindow()) main.activateWindow();  // the operator's window
      EXPECT_EQ(Focused(), CancelButton());
      Key(Qt::Key_Space);
      pressed = true;
      gate.Release();
    });
    operator_.start(5);
    PickFile(file);
    for (std::size_t i = 0; i < c.boxes.size(); ++i) driver.Answer(QMessageBox::Ok);
    driver.messages.clear();
    Send();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(driver.Done()) << "fewer boxes than expected came up";
    EXPECT_EQ(driver.messages, c.boxes);
    EXPECT_EQ(gate.commands(), gate.commands_when_held());
    if (c.held_after) {
      ASSERT_FALSE(gate.commands().empty());
      EXPECT_EQ(gate.commands().back(), *c.held_after);
    } else {
      EXPECT_TRUE(gate.commands().empty());
    }
    EXPECT_TRUE(AllMenusEnabled());
    EXPECT_FALSE(CancelButton()->isVisible());
    EXPECT_FALSE(main.busy());
  }
}

// The window stays where it is, neither hidden nor moved, while a job takes its close box
// away and gives it back: before, during and after each of a write and a MAC job.
TEST_F(Windows, TheWindowDoesNotMoveDuringAJob) {
  StartAndChoose();
  struct Watch : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide || e->type() == QEvent::Move) ++changes;
      return false;
    }
    int changes = 0;
  } watch;
  const QRect frame = main.frameGeometry();
  const QRect client = main.geometry();
  main.installEventFilter(&watch);
  // Each job waits in its drain until the window was seen busy a few times: the window draws
  // the job's events as they come, and the job does not wait for it.
  int busy_samples = 0;
  int job_samples = 0;
  std::optional<Gate> gate;
  const auto held_job = [&] {
    job_samples = 0;
    gate.emplace(std::nullopt);
    main.SetPortOpener(gate->Wrap(sim.Opener()));
  };
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (!main.busy()) return;
    ++busy_samples;
    if (++job_samples >= 3 && gate && gate->held()) gate->Release();
    EXPECT_EQ(main.frameGeometry(), frame);
    EXPECT_EQ(main.geometry(), client);
    EXPECT_TRUE(main.isVisible());
  });
  sampler.start(0);
  const std::string file = dir.Write("fw.bin", std::string(16 * 1024, '\x3C'));
  held_job();
  PickFile(file);
  driver.Answer(QMessageBox::Yes);
  Send();
  const int write_samples = busy_samples;
  held_job();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Yes);
  Mac();
  EXPECT_EQ(driver.messages.back(), "information [Yes] MAC設定が終了しました。");
  EXPECT_GT(write_samples, 0);
  EXPECT_GT(busy_samples, write_samples);
  EXPECT_EQ(watch.changes, 0);
  EXPECT_EQ(main.frameGeometry(), frame);
  EXPECT_EQ(main.geometry(), client);
  main.removeEventFilter(&watch);
  main.SetPortOpener(sim.Opener());
}

// The job does not wait for the window: with the window's thread busy elsewhere, a write job
// runs to its end and releases its port before the window has drawn any of it; the window then
// draws it all, boxes included, in order. A question is the one place the job waits: the MAC
// job opens no port while its confirmation is up.
TEST_F(Windows, TheJobWaitsForTheWindowOnlyForItsQuestions) {
  StartAndChoose();
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  struct SignalledPort : Port {
    SignalledPort(PortPtr p, std::function<void()> r)
        : inner(std::move(p)), on_release(std::move(r)) {}
    void SetDtrRts() override { inner->SetDtrRts(); }
    void Configure(int rate, const ReadTimeouts& t) override { inner->Configure(rate, t); }
    std::size_t Read(std::span<std::uint8_t> buffer) override { return inner->Read(buffer); }
    void Write(std::span<const std::uint8_t> bytes) override { inner->Write(bytes); }
    ~SignalledPort() override {
      inner.reset();
      on_release();
    }
    void Close() override { inner->Close(); }
    bool IsOpen() const override { return inner->IsOpen(); }
    std::chrono::nanoseconds Now() const override { return inner->Now(); }
    void Pause(std::chrono::nanoseconds d) override { inner->Pause(d); }
    PortPtr inner;
    std::function<void()> on_release;
  };
  main.SetPortOpener([&, inner = sim.Opener()](const std::string& name) -> OpenedPort {
    OpenedPort opened = inner(name);
    if (!opened) return opened;
    return PortPtr(std::make_unique<SignalledPort>(std::move(opened.port), [&] {
      std::lock_guard lock(mutex);
      released = true;
      changed.notify_all();
    }));
  });
  const std::string image(8 * 1024, '\x6B');
  PickFile(dir.Write("fw.bin", image));
  driver.Answer(QMessageBox::Yes);
  main.OnSend();  // returns once the job has started
  EXPECT_TRUE(main.in_job());
  {
    std::unique_lock lock(mutex);  // the window's thread serves nothing meanwhile
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; }));
  }
  EXPECT_TRUE(main.in_job());
  EXPECT_FALSE(Progress()->isVisible());  // nothing drawn yet
  EXPECT_TRUE(driver.messages.empty());
  AwaitJobEnd();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"information [Yes] 書き込みが終了しました。"});
  EXPECT_EQ(std::string(sim.device().user_mat().begin(), sim.device().user_mat().begin() + 8192),
            image);
  EXPECT_TRUE(AllMenusEnabled());

  const int opens = sim.opens;
  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok, [&] { EXPECT_EQ(sim.opens, opens); });  // the box is up
  driver.Answer(QMessageBox::Yes);
  Mac();
  EXPECT_EQ(sim.opens, opens + 1);
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(driver.messages[1], "information [Yes] MAC設定が終了しました。");
  main.SetPortOpener(sim.Opener());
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
  Send();
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{
                "warning [OK] 書き込みエラーです。(11)",
                "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。"}));
  EXPECT_FALSE(main.busy());
  EXPECT_TRUE(main.isVisible());
}

// A port that opens but never falls quiet is no device in boot mode: its own warning, then the
// job's closing warning, in both jobs; nothing is sent to it.
TEST_F(Windows, APortThatNeverFallsQuietIsToldSoThenTheJobsClosingWarning) {
  const std::string chatters =
      "warning [OK] "
      "SIMからデータが途切れなく届きます。\nブートモードのQM5786ではありません。ポートが"
      "違う可能性があります。";
  StartAndChoose();
  SetDevice("chatter");
  PickFile(dir.Write("fw.bin", std::string(300, '\x5A')));
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Ok);
  Send();
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{
                chatters, "warning [OK] 書き込みが中断されました。\n電源を入れ直してください。"}));

  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);  // confirmation
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Ok);
  Mac();
  EXPECT_TRUE(driver.Done());
  ASSERT_EQ(driver.messages.size(), 3u);
  EXPECT_EQ(driver.messages[1], chatters);
  EXPECT_EQ(driver.messages[2],
            "warning [OK] MAC設定が中断されました。\n電源を入れ直してください。");
  EXPECT_EQ(sim.device().transcript().back().what, "-- port closed: power cycle");
  for (const auto& entry : sim.device().transcript())
    EXPECT_TRUE(entry.received.empty()) << entry.what;  // the host sent nothing
  EXPECT_TRUE(AllMenusEnabled());
}

TEST_F(Windows, BadFileShowsTheErrorAndTouchesNoPort) {
  StartAndChoose();
  PickFile(dir.Write("notes.mot", "not an S-record\n"));
  driver.Answer(QMessageBox::Ok);
  Send();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"error [OK] プログラムファイル読み込みに失敗しました。"});
  EXPECT_EQ(sim.opens, 1);  // the port dialog's probe only
  EXPECT_TRUE(AllMenusEnabled());
}

TEST_F(Windows, MacJobWritesTheMacWithoutACancelButton) {
  StartAndChoose();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);  // confirmation
  driver.Answer(QMessageBox::Yes, [&] { EXPECT_FALSE(CancelButton()->isVisible()); });
  Mac();
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(driver.messages[0],
            "confirmation [OK,Cancel] この処理を実行するとユーザプログラムは消去されます。\n"
            "QM5786のUSBポートからMAC設定はできません。");
  EXPECT_EQ(driver.messages[1], "information [Yes] MAC設定が終了しました。");
  const auto& flash = sim.device().user_boot_mat();
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 4, flash.begin() + 10),
            (std::vector<std::uint8_t>{0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
  // The fields keep their values for the next MAC job.
  EXPECT_EQ(Child<QLineEdit>(&mac_dialog, "macField3")->text(), "56");
}

TEST_F(Windows, MacJobDeclinedOrLeftWithBadTextSendsNothing) {
  StartAndChoose();
  const int probe_opens = sim.opens;
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("a\tB\t0f\n"); });
  driver.Answer(QMessageBox::Cancel);
  Mac();
  EXPECT_EQ(sim.opens, probe_opens);

  // Text that reached the fields other than by keys, left through the close box: an empty
  // field stops without a message before any text is judged; text that is not hex gives the
  // warning. Nothing is sent either way.
  struct Case {
    const char* fields[3];
    std::vector<std::string> messages;
  };
  const Case cases[] = {{{"zz", "", "56"}, {}},
                        {{"12", "zz", "56"}, {"warning [OK] Not Valid Character for MAC"}}};
  for (const Case& c : cases) {
    driver.Then("qm::bench_ui::MacDialog", [&c](QWidget* w) {
      for (int i = 0; i < 3; ++i)
        Child<QLineEdit>(w, ("macField" + std::to_string(i + 1)).c_str())->setText(c.fields[i]);
      w->close();
    });
    for (std::size_t i = 0; i < c.messages.size(); ++i) driver.Answer(QMessageBox::Ok);
    driver.messages.clear();
    Mac();
    EXPECT_EQ(driver.messages, c.messages);
    EXPECT_EQ(sim.opens, probe_opens);
  }
}

// With the platform's ports: each listed port has what it is as its tooltip, and a stable
// name (a link to the port) typed into the text field is taken like the port.
TEST(PortDialogPlatform, TooltipsSayWhatEachPortIsAndLinksAreTaken) {
  test::TempDir runtime;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  test::SimProcess sim({"--no-pace"});
  const std::string link = (runtime.path() / "by-id-link").string();
  std::filesystem::create_symlink(sim.port(), link);
  ModalDriver driver;
  PortDialog dialog;
  std::string tip;
  driver.Then("qm::bench_ui::PortDialog", [&](QWidget* w) {
    auto* box = Child<QComboBox>(w, "portBox");
    const int index = box->findText(QString::fromStdString(sim.port()));
    ASSERT_GE(index, 0);
    tip = box->itemData(index, Qt::ToolTipRole).toString().toStdString();
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QString::fromStdString(link) + "\n");
  });
  const std::optional<std::string> chosen = dialog.Ask("");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(tip, "qm5786sim (virtual)");
  EXPECT_EQ(chosen, link);
}

const char kMacConfirmation[] =
    "confirmation [OK,Cancel] この処理を実行するとユーザプログラムは消去されます。\n"
    "QM5786のUSBポートからMAC設定はできません。";

// Every MAC job is recorded in the default ledger; a MAC already used is asked about first,
// and Cancel there sends nothing.
TEST_F(Windows, MacJobsAreRecordedAndAUsedMacIsAskedAboutFirst) {
  StartAndChoose();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Yes);
  Mac();
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(driver.messages[0], kMacConfirmation);
  auto opened = ledger::OpenLedger("");
  ASSERT_TRUE(opened.ok()) << DetailText(opened.detail);
  const auto entry = opened.value->Find(MacSuffix{{0x12, 0x34, 0x56}}).value;
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->state, ledger::EntryState::Used);
  EXPECT_EQ(entry->job.port, "SIM");
  EXPECT_EQ(entry->outcome, "MAC設定が終了しました。");
  const std::string asked =
      "warning [OK,Cancel] このMACアドレスは既に使用されています。\n"
      "書き込んでもよろしいですか？\n使用日時: " +
      entry->started + "\nポート: SIM (" + entry->job.host + ")";

  // The same MAC again, and a reflex Enter on the question: Cancel, its default, sends nothing.
  const int opens = sim.opens;
  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  std::string entered;
  driver.Then("QMessageBox", [&entered](QWidget* w) {
    entered = qobject_cast<QMessageBox*>(w)->text().toStdString();
    Type("\n");
  });
  Mac();
  EXPECT_EQ(entered.rfind("このMACアドレスは既に使用されています。", 0), 0u) << entered;
  EXPECT_EQ(sim.opens, opens);  // nothing sent
  EXPECT_TRUE(AllMenusEnabled());
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  driver.Answer(QMessageBox::Cancel);
  Mac();
  EXPECT_EQ(driver.messages, std::vector<std::string>{asked});
  EXPECT_EQ(sim.opens, opens);

  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  driver.Answer(QMessageBox::Ok);   // write it again
  driver.Answer(QMessageBox::Ok);   // the erase
  driver.Answer(QMessageBox::Yes);  // done
  Mac();
  ASSERT_EQ(driver.messages.size(), 3u);
  EXPECT_EQ(driver.messages[0], asked);
  EXPECT_EQ(driver.messages[1], kMacConfirmation);
  EXPECT_EQ(driver.messages[2], "information [Yes] MAC設定が終了しました。");
  EXPECT_GT(sim.opens, opens);
  EXPECT_EQ(opened.value->GetStats().value.used, 1);
}

// Write jobs are recorded in the MAC jobs' ledger without a board, the windows unchanged; a
// ledger that cannot be opened lets the job run after a warning box that says why.
TEST_F(Windows, WriteJobsAreRecordedWithoutABoardOrRunAfterAWarning) {
  StartAndChoose();
  const std::string file = dir.Write("fw.bin", std::string(1024, '\x33'));
  PickFile(file);
  driver.Answer(QMessageBox::Yes);
  Send();
  EXPECT_EQ(driver.messages,
            std::vector<std::string>{"information [Yes] 書き込みが終了しました。"});
  {
    auto opened = ledger::OpenLedger("");
    ASSERT_TRUE(opened.ok());
    const auto jobs = opened.value->Jobs({});
    ASSERT_TRUE(jobs.ok());
    ASSERT_EQ(jobs.value.size(), 1u);
    const ledger::JobRow& row = jobs.value[0];
    EXPECT_EQ(row.record.kind, ledger::JobKind::Write);
    EXPECT_EQ(row.record.board, "");
    EXPECT_EQ(row.record.file, file);
    EXPECT_EQ(row.record.image_size, std::optional<std::int64_t>(1024));
    EXPECT_EQ(row.record.station.port, "SIM");
    EXPECT_EQ(row.close.code, "ok");
    EXPECT_EQ(row.close.text, "書き込みが終了しました。");
  }

  const std::string missing = (dir.path() / "no" / "such" / "l.sqlite").string();
  test::ScopedVariable chosen("QM5786_LEDGER", missing);
  driver.messages.clear();
  const int opens = sim.opens;
  PickFile(file);
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Yes);
  Send();
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(driver.messages[0], "warning [OK] この書き込みは記録に残りません。\nno ledger at " +
                                    missing + "; ledger init makes one");
  EXPECT_EQ(driver.messages[1], "information [Yes] 書き込みが終了しました。");
  EXPECT_GT(sim.opens, opens);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The default ledger that cannot be opened refuses every MAC job, nothing sent; only the
// settings file's `ledger = none` runs the jobs unrecorded, without a word.
TEST_F(Windows, ALedgerThatCannotBeOpenedRefusesEveryJobUnlessTheSettingsSayNone) {
  const std::string not_a_folder = dir.Write("data", "not a folder");
  StartAndChoose();
  const int opens = sim.opens;
  const std::string refused =
      "error [OK] 指定されたMACアドレスの記録を開けません。\n"
      "MAC設定を中止します。\n" +
      (dir.path() / "data" / "qm5786" / "ledger.sqlite").string() + ": ";
  for (int round = 0; round < 2; ++round) {
    driver.messages.clear();
    driver.Then("qm::bench_ui::MacDialog", [round](QWidget*) { Type(round ? "\n" : "1\t2\t3\n"); });
    driver.Answer(QMessageBox::Ok);
    Mac();
    ASSERT_EQ(driver.messages.size(), 1u) << round;
    EXPECT_EQ(driver.messages[0].rfind(refused, 0), 0u) << driver.messages[0];
    EXPECT_EQ(sim.opens, opens) << round;
  }
  test::WriteLine(dir.path() / "config" / "qm5786" / "config", "ledger = none");
  for (int round = 0; round < 2; ++round) {
    driver.messages.clear();
    driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
    driver.Answer(QMessageBox::Ok);
    driver.Answer(QMessageBox::Yes);
    Mac();
    EXPECT_EQ(driver.messages, (std::vector<std::string>{
                                   kMacConfirmation, "information [Yes] MAC設定が終了しました。"}))
        << round;
    const auto& flash = sim.device().user_boot_mat();
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 7, flash.begin() + 10),
              (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
  }
  EXPECT_EQ(test::ReadFile(not_a_folder), "not a folder");
}

// A MAC the ledger cannot take (here: it fails to add the job) refuses the job with an error
// box that names the ledger and why: nothing is sent.
TEST_F(Windows, AMacTheLedgerCannotTakeRefusesTheJob) {
  {
    auto opened = ledger::OpenLedger("");
    ASSERT_TRUE(opened.ok()) << DetailText(opened.detail);
  }
  {
    ledger::Database db(ledger::DefaultLedgerPath(), 1000);
    ASSERT_TRUE(db.Execute(
        "CREATE TRIGGER full BEFORE INSERT ON jobs BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  StartAndChoose();
  const int opens = sim.opens;
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);
  Mac();
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(driver.messages[0],
            "error [OK] MACアドレスを記録できません。\nMAC設定を中止します。\n" +
                ledger::DefaultLedgerPath() + ": the MAC ledger failed: disk full");
  EXPECT_EQ(sim.opens, opens);
  EXPECT_TRUE(AllMenusEnabled());
}

// A MAC the ledger holds as possibly written is asked about as a used one.
TEST_F(Windows, APossiblyWrittenMacIsAskedAbout) {
  {
    auto opened = ledger::OpenLedger("");
    ASSERT_TRUE(opened.ok()) << DetailText(opened.detail);
    const auto held =
        opened.value->RecordTyped(MacSuffix{{0x12, 0x34, 0x59}}, {"/dev/ttyUSB7", "", ""}, false);
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(opened.value->Finish(held.value, ledger::JobEnd::FailedAfterFirstRecord, "x").ok());
  }
  StartAndChoose();
  const int opens = sim.opens;
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t59\n"); });
  driver.Answer(QMessageBox::Cancel);
  Mac();
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(
      driver.messages[0].rfind("warning [OK,Cancel] このMACアドレスは書き込み済みの可能性があり"
                               "ます (possibly written)。\n書き込んでもよろしいですか？\n"
                               "使用日時: ",
                               0),
      0u)
      << driver.messages[0];
  EXPECT_NE(driver.messages[0].find("\nポート: /dev/ttyUSB7"), std::string::npos);
  EXPECT_EQ(sim.opens, opens);
}

// A ledger the operator chose (QM5786_LEDGER) that cannot be opened, or a settings file with
// a broken ledger line, refuses every MAC job with an error box: nothing is sent.
TEST_F(Windows, AChosenLedgerThatCannotBeOpenedRefusesTheMacJob) {
  const std::string missing = (dir.path() / "no" / "such" / "l.sqlite").string();
  const std::filesystem::path broken = dir.path() / "broken" / "qm5786" / "config";
  test::WriteLine(broken, "ledger " + missing);
  struct Case {
    const char* variable;
    std::string value;
    std::string box;  // how the box begins
  } cases[] = {
      {"QM5786_LEDGER", missing,
       "error [OK] 指定されたMACアドレスの記録を開けません。\nMAC設定を中止します。\n" + missing +
           ": no ledger at " + missing + "; ledger init makes one"},
      {"XDG_CONFIG_HOME", (dir.path() / "broken").string(),
       "error [OK] 設定ファイルを読めません。\nMAC設定を中止します。\n" + broken.string() +
           ":1: the ledger line has no '=' (ledger = FILE or URL)"},
  };
  StartAndChoose();
  const int opens = sim.opens;
  bool typed = false;
  for (const Case& c : cases) {
    test::ScopedVariable chosen(c.variable, c.value);
    for (int round = 0; round < 2; ++round) {
      driver.messages.clear();
      const QString keys = typed ? "\n" : "12\t34\t56\n";  // the fields keep the MAC
      driver.Then("qm::bench_ui::MacDialog", [keys](QWidget*) { Type(keys); });
      driver.Answer(QMessageBox::Ok);
      typed = true;
      Mac();
      ASSERT_EQ(driver.messages.size(), 1u) << c.variable;
      EXPECT_EQ(driver.messages[0].rfind(c.box, 0), 0) << driver.messages[0];
      EXPECT_EQ(sim.opens, opens) << c.variable;
      EXPECT_TRUE(AllMenusEnabled());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));  // nor the default ledger
}

// The settings file's bitrate and fast lines set the window's jobs; a faulty value refuses
// them with the file and line, before the port is opened.
TEST_F(Windows, TheSettingsFileSetsTheRateAndTheFastSetUp) {
  StartAndChoose();
  const std::string file = dir.Write("fw.bin", std::string(1024, '\x5A'));
  const std::filesystem::path config = dir.path() / "config" / "qm5786" / "config";
  struct Run {
    sim::Time took{0};
    std::string rate;  // the device's transcript line of the rate selected
  };
  auto write = [&] {
    sim.Reset();
    const sim::Time t0 = sim.clock.now;
    driver.messages.clear();
    PickFile(file);
    driver.Answer(QMessageBox::Yes);
    Send();
    EXPECT_EQ(driver.messages,
              std::vector<std::string>{"information [Yes] 書き込みが終了しました。"});
    Run run{sim.clock.now - t0, {}};
    for (const auto& entry : sim.device().transcript())
      if (entry.what.starts_with("bit-rate selection")) run.rate = entry.what;
    return run;
  };
  const Run plain = write();
  EXPECT_EQ(plain.rate, "bit-rate selection (9600 bit/s)");
  test::WriteLine(config, "bitrate = 38400\nfast = yes");
  const Run fast = write();
  EXPECT_EQ(fast.rate, "bit-rate selection (38400 bit/s)");
  // The drain alone ends about a second sooner when the set-up is fast.
  EXPECT_LT(fast.took + std::chrono::milliseconds(900), plain.took);

  test::WriteLine(config, "bitrate = 12345");
  const std::string fault =
      config.string() +
      ":1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not 12345";
  const int opens = sim.opens;
  driver.messages.clear();
  PickFile(file);
  driver.Answer(QMessageBox::Ok);
  Send();
  EXPECT_EQ(driver.messages, std::vector<std::string>{"error [OK] 設定ファイルを読めません。\n"
                                                      "書き込みを中止します。\n" +
                                                      fault});
  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t56\n"); });
  driver.Answer(QMessageBox::Ok);
  Mac();
  EXPECT_EQ(driver.messages, std::vector<std::string>{"error [OK] 設定ファイルを読めません。\n"
                                                      "MAC設定を中止します。\n" +
                                                      fault});
  EXPECT_EQ(sim.opens, opens);
  EXPECT_TRUE(AllMenusEnabled());
}

// With QM5786_LEDGER naming a file, the MAC job is recorded there, not in the default ledger.
TEST_F(Windows, MacJobIsRecordedInTheLedgerTheEnvironmentNames) {
  const std::string file = (dir.path() / "line.sqlite").string();
  ASSERT_TRUE(ledger::OpenLedger(file, ledger::IfMissing::Create).ok());  // ledger init
  test::ScopedVariable chosen("QM5786_LEDGER", file);
  StartAndChoose();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t57\n"); });
  driver.Answer(QMessageBox::Ok);
  driver.Answer(QMessageBox::Yes);
  Mac();
  EXPECT_EQ(driver.messages, (std::vector<std::string>{
                                 kMacConfirmation, "information [Yes] MAC設定が終了しました。"}));
  auto opened = ledger::OpenLedger(file);
  ASSERT_TRUE(opened.ok()) << DetailText(opened.detail);
  const auto entry = opened.value->Find(MacSuffix{{0x12, 0x34, 0x57}}).value;
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->state, ledger::EntryState::Used);
  EXPECT_EQ(entry->job.port, "SIM");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

// A ledger file another process holds locked when the job ends: the device is finished, the
// operator is told that the end was not recorded and waits on this PC, and the next job
// records it first, so the MAC shows as used.
TEST_F(Windows, AnEndTheLockedFileCannotTakeIsKeptUntilTheNextJob) {
  const std::string file = (dir.path() / "line.sqlite").string();
  test::ScopedVariable chosen("QM5786_LEDGER", file);
  ASSERT_TRUE(ledger::OpenLedger(file, ledger::IfMissing::Create).ok());  // ledger init
  StartAndChoose();
  std::optional<ledger::Database> holder;
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t59\n"); });
  driver.Answer(QMessageBox::Ok, [&] {  // the MAC is reserved: the file is locked from now on
    holder.emplace(file, 0);
    holder->Execute("BEGIN IMMEDIATE");
  });
  driver.Answer(QMessageBox::Yes);
  driver.Answer(QMessageBox::Ok);
  Mac();
  holder.reset();
  ASSERT_EQ(driver.messages.size(), 3u);
  EXPECT_EQ(driver.messages[1], "information [Yes] MAC設定が終了しました。");
  EXPECT_EQ(driver.messages[2].rfind("warning [OK] MACアドレスの記録に失敗しました。\n"
                                     "結果はこのPCに保存し、次回のMAC設定時に送信します。\n",
                                     0),
            0u)
      << driver.messages[2];
  EXPECT_NE(driver.messages[2].find((dir.path() / "data" / "qm5786" / "spool.sqlite").string()),
            std::string::npos)
      << driver.messages[2];

  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  driver.Answer(QMessageBox::Cancel);
  Mac();
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(
      driver.messages[0].rfind("warning [OK,Cancel] このMACアドレスは既に使用されています。", 0),
      0u)
      << driver.messages[0];
}

#ifdef QM_TEST_POSTGRESQL
// The window with a line's ledger on a server (QM5786_LEDGER). The server goes away while a MAC
// job runs: the device is finished and the operator is told that the job's end waits on this
// PC. Away when a job starts: refused, nothing sent. Back: the next job sends the kept end
// first, so the MAC shows as used.
TEST_F(Windows, AServersLedgerThatGoesAwayKeepsTheJobsEndUntilTheNextJob) {
  std::optional<test::PgServer> server = test::PgServer::StartPrivate(dir.path() / "pg");
  ASSERT_TRUE(server);
  test::ScopedVariable password("PGPASSWORD", server->password());
  test::ScopedVariable chosen("QM5786_LEDGER", server->url());
  StartAndChoose();
  bool stopped = false;
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("12\t34\t58\n"); });
  driver.Answer(QMessageBox::Ok, [&] { stopped = server->Stop(); });  // the MAC is reserved
  driver.Answer(QMessageBox::Yes);
  driver.Answer(QMessageBox::Ok);
  Mac();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(driver.messages,
            (std::vector<std::string>{kMacConfirmation, "information [Yes] MAC設定が終了しました。",
                                      "warning [OK] MACアドレスの記録サーバーに接続できません。\n"
                                      "結果はこのPCに保存し、次回のMAC設定時に送信します。"}));
  const auto& flash = sim.device().user_boot_mat();
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 7, flash.begin() + 10),
            (std::vector<std::uint8_t>{0x12, 0x34, 0x58}));

  const int opens = sim.opens;
  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  driver.Answer(QMessageBox::Ok);
  Mac();
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(driver.messages[0].rfind("error [OK] 指定されたMACアドレスの記録を開けません。\n"
                                     "MAC設定を中止します。\n" +
                                         server->url() + ": ",
                                     0),
            0u)
      << driver.messages[0];
  EXPECT_EQ(sim.opens, opens);

  ASSERT_TRUE(server->Start());
  driver.messages.clear();
  driver.Then("qm::bench_ui::MacDialog", [](QWidget*) { Type("\n"); });
  driver.Answer(QMessageBox::Cancel);
  Mac();
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(
      driver.messages[0].rfind("warning [OK,Cancel] このMACアドレスは既に使用されています。", 0),
      0u)
      << driver.messages[0];
  EXPECT_EQ(sim.opens, opens);
  auto opened = ledger::OpenLedger(server->url());
  ASSERT_TRUE(opened.ok()) << DetailText(opened.detail);
  const auto entry = opened.value->Find(MacSuffix{{0x12, 0x34, 0x58}}).value;
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->state, ledger::EntryState::Used);
  EXPECT_EQ(entry->outcome, "MAC設定が終了しました。");
  EXPECT_FALSE(entry->ended.empty());
}
#endif

}  // namespace
}  // namespace qm::bench_ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
